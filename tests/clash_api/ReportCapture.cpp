/*
 * Installs a failure sink that appends each record under a mutex, and puts the earlier sink back
 * on destruction. The method has searches a copy of the records, taken by records.
 */
#include "ReportCapture.h"

ReportCapture::ReportCapture()
{
    previous_ = SetFailureSink([this](const FailureRecord& record) {
        std::lock_guard lock(mutex_);
        records_.push_back(record);
    });
}

ReportCapture::~ReportCapture()
{
    SetFailureSink(previous_);
}

std::vector<FailureRecord> ReportCapture::records() const
{
    std::lock_guard lock(mutex_);
    return records_;
}

bool ReportCapture::has(const char* source, int line, HRESULT hr) const
{
    for (const FailureRecord& record : records()) {
        if (record.source == source && record.line == line && record.hr == hr)
            return true;
    }
    return false;
}
