// CoreAudio's plain data types as audio units exchange them.
#pragma once

#include <cstdint>

namespace Pelmora::platform {

using OSStatus = int32_t;
using AUAudioUnitStatus = OSStatus;
using AUAudioFrameCount = uint32_t;
using AUEventSampleTime = int64_t;
using AUParameterAddress = uint64_t;
using AUValue = float;
using AudioUnitRenderActionFlags = uint32_t;
using OSType = uint32_t;

constexpr OSStatus noErr = 0;
constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
constexpr OSStatus kAudioComponentErr_InstanceInvalidated = -66749;
constexpr OSStatus kAudioComponentErr_UnsupportedType = -66750;
constexpr OSStatus kAudioComponentErr_NotPermitted = -66748;

// A four-character code with the first character in the most significant byte.
constexpr OSType fourCharCode (const char (&code)[5])
{
    // The cast through uint8_t keeps a character above 0x7F from sign-extending into the higher
    // bytes where char is signed. "aumu" gives 0x61756D75.
    return (OSType (uint8_t (code[0])) << 24) | (OSType (uint8_t (code[1])) << 16) |
           (OSType (uint8_t (code[2])) << 8) | OSType (uint8_t (code[3]));
}

// No member has a default, so a plain local holds indeterminate values; initialise with {} so that
// unset codes are zero and act as wildcards in a lookup.
struct AudioComponentDescription
{
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    uint32_t componentFlags;
    // A mask of 0 leaves no flag bits to compare, so componentFlags then has no effect on the
    // match.
    uint32_t componentFlagsMask;
};

constexpr uint32_t kAudioComponentInstantiation_LoadOutOfProcess = 1;
constexpr uint32_t kAudioComponentInstantiation_LoadInProcess = 2;

struct SMPTETime
{
    int16_t mSubframes;
    int16_t mSubframeDivisor;
    uint32_t mCounter;
    uint32_t mType;
    uint32_t mFlags;
    int16_t mHours;
    int16_t mMinutes;
    int16_t mSeconds;
    int16_t mFrames;
};

constexpr uint32_t kAudioTimeStampSampleTimeValid = 1u << 0;
constexpr uint32_t kAudioTimeStampHostTimeValid = 1u << 1;

struct AudioTimeStamp
{
    double mSampleTime;
    uint64_t mHostTime;
    double mRateScalar;
    uint64_t mWordClockTime;
    SMPTETime mSMPTETime;
    // Holds the kAudioTimeStamp...Valid bits; test the matching bit before reading mSampleTime or
    // mHostTime.
    uint32_t mFlags;
    uint32_t mReserved;
};

struct AudioBuffer
{
    uint32_t mNumberChannels;
    // Counts bytes, not frames: 512 frames of one deinterleaved 32-bit float channel take 2048.
    uint32_t mDataByteSize;
    void* mData;
};

// A list of buffers; mBuffers is declared with one element and allocated
// with room for mNumberBuffers.
struct AudioBufferList
{
    uint32_t mNumberBuffers;
    // For n buffers, allocate offsetof (AudioBufferList, mBuffers) + n * sizeof (AudioBuffer);
    // with 8-byte pointers, two need 8 + 2 * 16 = 40 bytes. Copying the struct by value carries
    // over just the first buffer.
    AudioBuffer mBuffers[1];
};

} // namespace Pelmora::platform
