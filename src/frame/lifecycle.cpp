// Attach runs the encoder's interface handshake (a mismatch is tolerated) and keeps the
// module handle; detach tears the encoder down.
#include "frame/lifecycle.h"

#include "codec/encoder.h"
#include "frame/ordinal_table.h"
#include "platform/module.h"

namespace frame {
namespace {
HINSTANCE g_module = nullptr;  // written once at attach, read-only afterwards
}

BOOL LibraryMain(HINSTANCE module, DWORD reason, void* /*reserved*/) {
  switch (reason) {
    case kProcessAttach: {
      uint32_t encoderVersion = 0;
      // A mismatch is not reported: the library loads and works all the same.
      (void)codec::EncoderCheckVersion(codec::kEncoderInterfaceVersion, &encoderVersion);
      g_module = module;
      RegisterOrdinalTable();
      break;
    }
    case kProcessDetach:
      codec::EncoderShutdown();
      break;
    default:
      break;
  }
  return TRUE;
}

HINSTANCE ModuleHandle() { return g_module; }

}  // namespace frame

BOOL platform::OnLibraryNotification(HINSTANCE module, DWORD reason, void* reserved) {
  return frame::LibraryMain(module, reason, reserved);
}
