// How a dialog names the controls its template must hold.
#pragma once

namespace platform {

// The numbers of a template's OK and Cancel buttons, which are also the codes a dialog ended by
// them answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// What a control is, as far as the code that drives it relies on it.
enum class ControlKind { Button, ComboBox, Label, Area, TreeList, ProgressBar };

// A control of a template: its number, its kind and its role in words.
struct ControlId {
    int id;
    ControlKind kind;
    const char* role;
};

} // namespace platform
