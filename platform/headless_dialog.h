// Test API of the headless backend for dialogs: a driver per template reads
// and sets the controls and presses buttons through the same messages the
// user's actions give. A modal dialog nobody drives is cancelled (Escape,
// then IDCANCEL) and reported like an unexpected box.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/paint.h"
#include "platform/win32_types.h"

namespace platform::headless {

struct DialogDriver {
    HWND dialog = nullptr;

    // Reading.
    bool Has(int id) const;          // the control exists (not destroyed)
    bool Visible(int id) const;
    bool Enabled(int id) const;
    std::string Text(int id) const;  // CP932
    std::string Caption() const;
    bool Checked(int id) const;
    std::vector<std::string> Items(int id) const;  // drop-down items, tab labels, list columns
    std::vector<std::vector<std::string>> Rows(int id) const;  // a list view's texts
    int Selection(int id) const;     // drop-down, tab or list selection, -1 none
    int Position(int id) const;      // track bar
    bool Ended() const;              // EndDialog was called (or the dialog is gone)
    intptr_t Result() const;
    // The control's paint hook run into its surface.
    std::optional<Surface> Painted(int id) const;
    // A child page (CreateDialogParam with this dialog as owner) by template.
    DialogDriver Page(const std::string& templateName) const;

    // The user's actions. Each does nothing on a missing, hidden or
    // disabled control, as a user could not reach it.
    void Click(int id);                      // button, check box, radio, link
    void SetCheck(int id, bool checked);     // clicks when the state differs
    void Type(int id, const std::string& cp932);  // replaces an edit's text
    void Select(int id, int index);          // drop-down item
    void Slide(int id, int position);        // drags the thumb and lets go
    void SelectTab(int id, int index);
    void SelectRow(int id, int row);         // a list view's row (-1: none)
    void ActivateRow(int id, int row);       // double click or Return on it
    void RightClickList(int id);
    void Enter();                            // Return: the default button
    void Escape();
    void CloseBox();
    void RightClick(int x = 10, int y = 10);
    // One turn of the nested loop: posted messages, paint, due timers.
    void Turn();
};

// The next dialog made from the template (modal, in order of the calls) is
// handed to fn; when fn returns with the dialog still open it is cancelled.
void OnDialog(const std::string& templateName, std::function<void(DialogDriver&)> fn);
// A driver over any live dialog (a modeless one).
DialogDriver DriveDialog(HWND dialog);

struct ShownDialog {
    std::string templateName;
    HWND owner;
    intptr_t result;
    bool driven;
};
// Every modal dialog shown since Reset, in order.
const std::vector<ShownDialog>& ShownDialogs();
size_t PendingDialogDrivers();

}  // namespace platform::headless
