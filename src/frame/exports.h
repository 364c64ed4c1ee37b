// The host's entry points, all 17 of them, with the ordinals they carry in the export
// table. Each is defined in the *_exports.cpp file of its subsystem.
#pragma once
#include <cstdint>
#include "frame/abi.h"
#include "frame/host_records.h"

// Gives the host two handle-based paths, one for saving and one for opening a file. An open call
// returns a 32-bit handle, the transfer, query and song-information calls take it, and the
// matching close call ends its use. Song information for a save must arrive before its close,
// which is when the tag is written. QueryVaroFilter needs no handle: it fills the host's record
// and returns 0 when that pointer is null.
VRL_EXPORT uint32_t VRL_CALL QueryVaroFilter(FilterDescription* description);            // 2
VRL_EXPORT uint32_t VRL_CALL OpenFilterOutput(const char* fileName, int32_t sampleRateHz,
                                              int16_t bitsPerSample, int16_t channels,
                                              int32_t size, int32_t* blockSize,
                                              uint32_t options);                     // 3
// For a save made in segments, the last segment is dispatched here and the call blocks until the
// workers have finished.
VRL_EXPORT void VRL_CALL CloseFilterOutput(uint32_t handle);                             // 4
// In a segmented save the frames written during one call can come from PCM passed in earlier
// calls, so a failure may show up later than the audio that caused it.
VRL_EXPORT int32_t VRL_CALL WriteFilterOutput(uint32_t handle, const void* data,
                                              int32_t bytes);                        // 5
VRL_EXPORT uint32_t VRL_CALL OpenFilterInput(const char* fileName, int32_t* sampleRateHz,
                                             int16_t* bitsPerSample, int16_t* channels,
                                             int32_t ignored, int32_t* blockSize);   // 6
VRL_EXPORT void VRL_CALL CloseFilterInput(uint32_t handle);                              // 7
VRL_EXPORT int32_t VRL_CALL ReadFilterInput(uint32_t handle, void* destination,
                                            int32_t bytes);                          // 8
VRL_EXPORT uint32_t VRL_CALL FilterUnderstandsFormat(const char* fileName);              // 9
// Windows exports it under the decorated name _ADDMsgProc@16; an ELF name cannot hold
// the '@', so natively it is plain ADDMsgProc.
VRL_EXPORT INT_PTR VRL_CALL ADDMsgProc(HWND dialog, UINT message, WPARAM wParam,
                                       LPARAM lParam);                               // 10
VRL_EXPORT uint32_t VRL_CALL FilterGetOptions(HWND parent, HINSTANCE module,
                                              int32_t sampleRateHz, int32_t channels,
                                              int32_t bitsPerSample,
                                              uint32_t options);                     // 14
// Takes a handle from either open call, because both contexts begin with ContextHead; a save
// yields 0.
VRL_EXPORT uint32_t VRL_CALL FilterOptions(uint32_t handle);                             // 15
VRL_EXPORT int32_t VRL_CALL FilterGetFileSize(uint32_t handle);                          // 16
VRL_EXPORT uint32_t VRL_CALL FilterOptionsString(uint32_t handle, char* text);           // 17
VRL_EXPORT INT_PTR VRL_CALL DIALOGMsgProc(HWND dialog, UINT message, WPARAM wParam,
                                          LPARAM lParam);                            // 20
// The host must point item->dataBuffer at 35 bytes or more beforehand.
VRL_EXPORT uint32_t VRL_CALL FilterGetFirstSpecialData(uint32_t handle,
                                                       SpecialData* item);           // 31
// Continues from item->cursor, so the host hands back the record with that field untouched.
VRL_EXPORT uint32_t VRL_CALL FilterGetNextSpecialData(uint32_t handle,
                                                      SpecialData* item);            // 32
// Returns 0 for a null pointer or a handle that cannot be locked, otherwise 1, even if storing the
// item threw.
VRL_EXPORT uint32_t VRL_CALL FilterWriteSpecialData(uint32_t handle, const char* listType,
                                                    const char* chunkId, const void* data,
                                                    int32_t ignored);                // 33
