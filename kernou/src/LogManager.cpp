#include "kernou/LogManager.h"

#include <iostream>
#include <utility>

#include "kernou/StringTrans.h"

namespace qel {

template <>
CLogManager* CSingleton<CLogManager>::GetInstance() {
    static CLogManager instance;
    return &instance;
}

CLogManager::CLogManager() = default;

void CLogManager::Log(const std::string& message, EnLogLevel level) {
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sink = m_sink;
        if (!sink) {
            std::cerr << "[" << static_cast<int>(level) << "] " << message << std::endl;
            return;
        }
    }
    // The host's sink runs without the lock, so that it may log or set another sink; the
    // reference taken above keeps it alive for this call even when it is replaced meanwhile.
    // Its calls stay one at a time, as a sink without a lock of its own expects.
    std::lock_guard<std::recursive_mutex> calls(m_sinkCalls);
    (*sink)(message, level);
}

void CLogManager::Log(const std::wstring& message, EnLogLevel level) {
    // Converts before any locking; the narrow overload takes the non-recursive mutex.
    Log(GStdStringTrans::WstringToString(message), level);
}

void CLogManager::SetSink(Sink sink) {
    std::shared_ptr<const Sink> replaced = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sink.swap(replaced);
    }
    // The old sink is let go here, outside the lock: destroying what it holds may log too.
}

}  // namespace qel
