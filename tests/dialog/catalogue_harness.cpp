// A dialog holding only the catalogue's list and suggestion line, refreshed once at start.
#include "catalogue_harness.h"

#include "dialog/format_catalogue.h"
#include "platform/dialogs.h"

namespace dialog_tests {
namespace {

using platform::ControlKind;

// LBS_SORT makes the list order its own rows, so the indices read back are sorted positions, not
// insertion order. The ids 1004 and 1005 are the ones Procedure queries.
const platform::DialogControlTemplate kControls[] = {
    {1004, ControlKind::ListBox, nullptr, LBS_SORT | LBS_NOTIFY | LBS_USETABSTOPS | WS_TABSTOP, 0, 0, 300, 100},
    {1005, ControlKind::Static, "", SS_LEFT, 0, 104, 300, 8},
};
const platform::DialogTemplate kCatalogueDialog{
    910, "Catalogue", WS_POPUP | WS_CAPTION, 300, 120, "MS Sans Serif", 8, kControls, 2};

struct Request {
  options::OptionsWord word;
  int rateHz, channels, bits, preferredHz;
};
// Procedure is started with a zero parameter, so its input and result travel through these two
// globals. Calls therefore must not overlap or nest.
Request g_request;
CatalogueView g_view;

// All the work happens in WM_INITDIALOG, which ends the dialog itself, so the modal run returns
// without user input.
INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  dialog::RefreshFormatList(dialog, g_request.word, g_request.rateHz, g_request.channels,
                            g_request.bits, g_request.preferredHz);
  LRESULT count = platform::DialogSendItem(dialog, 1004, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char text[256] = "";
    platform::DialogSendItem(dialog, 1004, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    auto data = static_cast<uint32_t>(platform::DialogSendItem(dialog, 1004, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    g_view.rows.push_back({text, data});
  }
  // LB_GETCURSEL gives LB_ERR, which is -1, when nothing is selected; the tests compare against
  // that value.
  g_view.selected = static_cast<int>(platform::DialogSendItem(dialog, 1004, LB_GETCURSEL, 0, 0));
  char line[256] = "";
  platform::DialogGetItemText(dialog, 1005, line, sizeof(line));
  g_view.suggestion = line;
  platform::DialogEnd(dialog, 1);
  return FALSE;
}

}  // namespace

CatalogueView RefreshInDialog(options::OptionsWord word, int sourceRateHz, int sourceChannels,
                              int sourceBits, int preferredRateHz) {
  const platform::DialogTemplate* templates[] = {&kCatalogueDialog};
  platform::DialogRegisterTemplates(templates, 1);
  g_request = {word, sourceRateHz, sourceChannels, sourceBits, preferredRateHz};
  // Procedure appends to rows, so without this reset a second call would also return the first
  // call's rows.
  g_view = CatalogueView{};
  platform::DialogRunModal(nullptr, 910, nullptr, Procedure, 0);
  return g_view;
}

}  // namespace dialog_tests
