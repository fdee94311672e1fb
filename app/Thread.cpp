#include "Thread.h"

#include <system_error>

CThread::~CThread()
{
    // Destroying the object on its own thread would make this join fail; that is a misuse.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
    else if (thread_.joinable())
        thread_.detach();
}

void CThread::Start()
{
    // std::thread raises "resource unavailable try again" when no thread can be made.
    thread_ = std::thread([this] { Run(); });
}

void CThread::Join()
{
    if (!thread_.joinable())
        throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    // Joining from the thread itself raises "resource deadlock would occur".
    thread_.join();
}

uint64_t CThread::GetThreadId() const
{
    if (!thread_.joinable())
        return 0;
    return static_cast<uint64_t>(const_cast<std::thread&>(thread_).native_handle());
}
