// One login round trip against the test service on loopback, on the client's reused handle.
#include <benchmark/benchmark.h>

#include "TestService.h"
#include "service/NetWork.h"

namespace {

void BM_LoginRoundTrip(benchmark::State& state)
{
    velmor::test::TestService svc;
    service::CNetWork client;
    client.SetHost(svc.hostSpec().c_str());
    std::string reply;
    for (auto _ : state) {
        reply.clear();
        if (client.Login("demo@velmor.test", "velmor-demo", reply) != service::kReplyReceived)
            state.SkipWithError("login failed");
    }
}
BENCHMARK(BM_LoginRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
