#pragma once

#include <functional>
#include <string>

#include "core/ConfigEmitter.h"

namespace velmor::test {

// What the events said to a ConfigStream come out as, with line feeds for line ends (as
// the library's emitter writes them); bufferSize small makes the stream hand out many
// pieces.
inline std::string StreamedText(const std::function<void(ConfigSink&)>& events, size_t bufferSize = 64 * 1024)
{
    std::string crlf;
    ConfigStream out([&crlf](std::string_view bytes) { crlf.append(bytes); }, bufferSize);
    events(out);
    out.Finish();
    std::string text;
    for (size_t i = 0; i < crlf.size(); ++i) {
        if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n')
            continue;
        text += crlf[i];
    }
    return text;
}

} // namespace velmor::test
