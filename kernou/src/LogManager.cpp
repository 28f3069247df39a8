/*
 * Passes messages one at a time to the sink or the error stream, holding the mutex throughout, so
 * a sink must not call Log or SetSink on the same manager.
 */
#include "kernou/LogManager.h"

#include <iostream>

#include "kernou/StringTrans.h"

namespace qel {

template <>
CLogManager* CSingleton<CLogManager>::GetInstance() {
    static CLogManager instance;
    return &instance;
}

CLogManager::CLogManager() = default;

void CLogManager::Log(const std::string& message, EnLogLevel level) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sink) {
        m_sink(message, level);
        return;
    }
    std::cerr << "[" << static_cast<int>(level) << "] " << message << std::endl;
}

void CLogManager::Log(const std::wstring& message, EnLogLevel level) {
    // Converts before any locking; the narrow overload takes the non-recursive mutex.
    Log(GStdStringTrans::WstringToString(message), level);
}

void CLogManager::SetSink(Sink sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sink = std::move(sink);
}

}  // namespace qel
