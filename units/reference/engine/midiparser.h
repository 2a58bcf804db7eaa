// Splits a MIDI 1.0 byte stream into channel messages. Running status is
// kept (also from one call to the next), real-time bytes may appear anywhere
// without disturbing it, and system exclusive and system common messages are
// skipped.
#pragma once

#include <cstdint>

namespace Pelmora::reference {

struct MidiMessage
{
    uint8_t status; // 0x80 to 0xEF
    uint8_t data1;
    uint8_t data2; // 0 for one-data-byte messages

    int channel () const { return status & 0x0F; }
    int kind () const { return status & 0xF0; }
};

class MidiParser
{
public:
    // Calls handler (MidiMessage) for each complete channel message.
    template <class Handler>
    void parse (const uint8_t* bytes, int length, Handler&& handler)
    {
        if (bytes == nullptr)
            return;
        for (int i = 0; i < length; ++i)
        {
            const uint8_t byte = bytes[i];
            if (byte >= 0xF8) // real-time: timing clock, start, stop...
                continue;
            if (byte >= 0x80)
            {
                startMessage (byte);
                continue;
            }
            if (runningStatus == 0)
                continue; // data without a status (inside sysex, or stray)
            data[received++] = byte;
            if (received == expected)
            {
                handler (MidiMessage {runningStatus, data[0], expected == 2 ? data[1] : uint8_t (0)});
                received = 0;
            }
        }
    }

    void reset ()
    {
        runningStatus = 0;
        received = 0;
        expected = 0;
    }

private:
    void startMessage (uint8_t status)
    {
        received = 0;
        if (status >= 0xF0) // system exclusive or common: no running status
        {
            runningStatus = 0;
            expected = 0;
            return;
        }
        runningStatus = status;
        const uint8_t kind = status & 0xF0;
        expected = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    }

    uint8_t runningStatus {0};
    uint8_t data[2] {};
    int received {0};
    int expected {0};
};

} // namespace Pelmora::reference
