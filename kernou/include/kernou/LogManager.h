// The process's log: every message is recorded with its level and handed to the sink,
// which by default writes it to the standard error stream.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kernou/KernouExport.h"
#include "kernou/Singleton.h"

namespace qel {

class KERNOU_API CLogManager {
public:
    enum EnLogLevel { LOG_ERROR = 0, LOG_WARNING = 1, LOG_INFO = 2, LOG_DEBUG = 3 };

    // Receives each message as UTF-8 text with its level.
    using Sink = std::function<void(const std::string& message, EnLogLevel level)>;

    CLogManager();

    void Log(const std::string& message, EnLogLevel level);
    void Log(const std::wstring& message, EnLogLevel level);

    // Installs a sink in place of the standard error stream; an empty sink restores it.
    // The sink is called without the log's lock held: it may log and set sinks itself, and
    // a call already under way on another thread finishes with the sink it started with.
    // Calls of the sink never overlap across threads; a sink that logs re-enters on its own.
    void SetSink(Sink sink);

private:
    std::mutex m_mutex;  // guards the sink pointer
    std::shared_ptr<const Sink> m_sink;
    std::recursive_mutex m_sinkCalls;  // one sink call at a time; the calling thread may re-enter
};

template <>
KERNOU_API CLogManager* CSingleton<CLogManager>::GetInstance();

}  // namespace qel
