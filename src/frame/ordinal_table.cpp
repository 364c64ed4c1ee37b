// Which entry point sits at which ordinal. Ordinals without an entry (11-13, 18, 19,
// 21-30) stay empty.
#include "frame/ordinal_table.h"

#include "frame/exports.h"

namespace frame {
namespace {

// Casts exports of differing signatures to one pointer type, lays them out in a constant array and
// hands that array to the platform when LibraryMain handles process attach.
template <typename F>
platform::ProcAddress Entry(F* function) {
  // The cast drops the signature, so a caller must convert the pointer back to the function's real
  // type before calling it.
  return reinterpret_cast<platform::ProcAddress>(function);
}

// An ordinal's index is the ordinal minus kFirstOrdinal, so 20 lands at index 18. The null rows
// hold later entries in place: removing one would shift every ordinal after it.
const platform::ProcAddress kTable[kOrdinalSlots] = {
    /* 2 */ Entry(&QueryVaroFilter),
    /* 3 */ Entry(&OpenFilterOutput),
    /* 4 */ Entry(&CloseFilterOutput),
    /* 5 */ Entry(&WriteFilterOutput),
    /* 6 */ Entry(&OpenFilterInput),
    /* 7 */ Entry(&CloseFilterInput),
    /* 8 */ Entry(&ReadFilterInput),
    /* 9 */ Entry(&FilterUnderstandsFormat),
    /* 10 */ Entry(&ADDMsgProc),
    /* 11 */ nullptr,
    /* 12 */ nullptr,
    /* 13 */ nullptr,
    /* 14 */ Entry(&FilterGetOptions),
    /* 15 */ Entry(&FilterOptions),
    /* 16 */ Entry(&FilterGetFileSize),
    /* 17 */ Entry(&FilterOptionsString),
    /* 18 */ nullptr,
    /* 19 */ nullptr,
    /* 20 */ Entry(&DIALOGMsgProc),
    /* 21 */ nullptr,
    /* 22 */ nullptr,
    /* 23 */ nullptr,
    /* 24 */ nullptr,
    /* 25 */ nullptr,
    /* 26 */ nullptr,
    /* 27 */ nullptr,
    /* 28 */ nullptr,
    /* 29 */ nullptr,
    /* 30 */ nullptr,
    /* 31 */ Entry(&FilterGetFirstSpecialData),
    /* 32 */ Entry(&FilterGetNextSpecialData),
    /* 33 */ Entry(&FilterWriteSpecialData),
};

}  // namespace

const platform::ProcAddress* OrdinalTable() { return kTable; }

void RegisterOrdinalTable() {
  platform::ModuleRegisterOrdinals(kTable, kFirstOrdinal, kOrdinalSlots);
}

}  // namespace frame
