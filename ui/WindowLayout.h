#pragma once

namespace Ui {
class frmHOD;
}
class QMainWindow;

// The window's layout: the original form's sizes and places, how the extra
// room is shared when the window grows, and the look of its frames, tree,
// message strip and texture note.

// Lays out the controls `ui` set up in `window`: the pages of the tabs, the
// tree's lines, the frames' margins, the splitters' shares, the message strip
// and the texture note.
void SetUpWindowLayout(QMainWindow& window, Ui::frmHOD& ui);

// The lists are 97 pixels high at the original size; a quarter of the
// height the tabs gain goes to them, the rest to the pictures.
void GrowLists(Ui::frmHOD& ui);

// The note on a texture that cannot be drawn stands in the picture's middle.
void PlaceTextureNote(Ui::frmHOD& ui);
