#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <functional>

// Recording files as the service stores them. Each block's audio is ten valid 20 ms AMR-NB frames
// of the 4.75 kbit/s mode (header byte 0x04, then 12 payload bytes that differ per block), so the
// written AMR file decodes and plays.
class RecordingFile
{
public:
    struct Speech
    {
        quint32 uid;
        quint32 time;
    };

    explicit RecordingFile(int blocks) : m_blocks(blocks) {}

    // Who talks in block i, and when.
    RecordingFile &speakers(std::function<Speech(int block)> speech)
    {
        m_speech = std::move(speech);
        return *this;
    }
    RecordingFile &trailing(int bytes)
    {
        m_trailing = bytes;
        return *this;
    }

    static QByteArray audioOf(int block)
    {
        QByteArray audio;
        for (int frame = 0; frame < 10; ++frame) {
            audio.append(char(0x04));
            for (int b = 0; b < 12; ++b)
                audio.append(char((block * 31 + frame * 7 + b * 13) & 0xFF));
        }
        return audio;
    }

    QByteArray bytes() const
    {
        QByteArray file(36, char(0xEE));
        for (int i = 0; i < m_blocks; ++i) {
            QByteArray block(178, char(0xEE));
            const Speech speech = m_speech ? m_speech(i) : Speech{1, 1700000000u + quint32(i / 5)};
            qToLittleEndian<quint32>(speech.uid, block.data() + 4);
            qToLittleEndian<quint32>(speech.time, block.data() + 8);
            block.replace(18, 130, audioOf(i));
            file.append(block);
        }
        file.append(QByteArray(m_trailing, char(0xEE)));
        return file;
    }

private:
    int m_blocks;
    int m_trailing = 0;
    std::function<Speech(int)> m_speech;
};
