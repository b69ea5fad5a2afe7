#pragma once
// Small holders of the control: the queue of recorded chunks and one speaker's buffer.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>

namespace lumenfold {

// A first-in, first-out queue of byte arrays.
class AudioData {
public:
    void SendData(const QByteArray& Data) {
        queue_.push_back(Data);
        if (onData) onData();
    }
    bool IsData() const { return !queue_.empty(); }
    QByteArray GetData() {
        if (queue_.empty()) return {};
        QByteArray d = queue_.front();
        queue_.pop_front();
        return d;
    }
    int Count() const { return static_cast<int>(queue_.size()); }

    std::function<void()> onData; // told of every chunk queued

private:
    std::deque<QByteArray> queue_;
};

// One speaker: the text given to ReceivePacket, the speaker's stream and the bytes not yet making a chunk.
struct UserBuffer {
    QString UserID;
    int16_t Stream = 0;
    QByteArray Buffer;
};

} // namespace lumenfold
