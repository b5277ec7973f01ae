#pragma once

// Accessible interfaces for the controls of this layer that Qt cannot describe
// by itself: a form as a window, the drawing area and the picture as graphics,
// the status line as one, and sliders that expose the value they stand for
// instead of their raw position. Names come from each control's accessible name.
void InstallAccessibility();
