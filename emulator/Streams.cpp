#include "emulator/Streams.h"

#include "emulator/Crypto.h"

namespace Vantor::Emulator {

bool Stream::Enqueue(const std::string& event, const nlohmann::json& data) {
    std::string frame =
        "event: " + event +
        "\ndata: " + data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
    std::lock_guard lock(m_mutex);
    if (m_closed) return false;
    if (m_queuedBytes + frame.size() > kMaxQueuedBytes) {
        m_closed = true;
        m_ready.notify_all();
        return false;
    }
    m_queuedBytes += frame.size();
    m_frames.push_back(std::move(frame));
    m_ready.notify_all();
    return true;
}

void Stream::EnqueueRaw(std::string frame) {
    std::lock_guard lock(m_mutex);
    if (m_closed) return;
    m_queuedBytes += frame.size();
    m_frames.push_back(std::move(frame));
    m_ready.notify_all();
}

bool Stream::Wait(std::string& out, std::chrono::milliseconds bound) {
    std::unique_lock lock(m_mutex);
    m_ready.wait_for(lock, bound, [&] { return m_closed || !m_frames.empty(); });
    if (m_closed) return false;
    while (!m_frames.empty()) {
        out += m_frames.front();
        m_frames.pop_front();
    }
    m_queuedBytes = 0;
    return true;
}

void Stream::Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_ready.notify_all();
}

bool Stream::IsClosed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void Stream::SetUser(const std::string& uid) {
    std::lock_guard lock(m_mutex);
    m_uid = uid;
}

std::string Stream::User() const {
    std::lock_guard lock(m_mutex);
    return m_uid;
}

std::shared_ptr<Stream> Streams::Open() {
    auto stream = std::make_shared<Stream>(Crypto::RandomToken(18));
    std::lock_guard lock(m_mutex);
    m_streams[stream->Id()] = stream;
    return stream;
}

std::shared_ptr<Stream> Streams::Find(const std::string& id) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_streams.find(id);
    return it == m_streams.end() ? nullptr : it->second;
}

void Streams::Remove(const std::string& id) {
    std::lock_guard lock(m_mutex);
    m_streams.erase(id);
    std::erase_if(m_tokenStreams, [&](const auto& entry) { return entry.second == id; });
}

void Streams::CloseAll() {
    std::lock_guard lock(m_mutex);
    for (auto& [id, stream] : m_streams) stream->Close();
}

size_t Streams::Count() const {
    std::lock_guard lock(m_mutex);
    return m_streams.size();
}

void Streams::BindToken(const std::string& token, const std::string& streamId) {
    std::lock_guard lock(m_mutex);
    m_tokenStreams[token] = streamId;
}

bool Streams::Push(const std::string& token, const nlohmann::json& message) {
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(m_mutex);
        const auto binding = m_tokenStreams.find(token);
        if (binding == m_tokenStreams.end()) return false;
        const auto it = m_streams.find(binding->second);
        if (it == m_streams.end()) return false;
        stream = it->second;
    }
    return stream->Enqueue("push", message);
}

}  // namespace Vantor::Emulator
