// The native side of the toolkit: GLFW, the shared GL context group and the frame of every
// window (toolkit-internal).
#pragma once

#include "gui/tk/tk.h"

struct GLFWwindow;

namespace tk {

// True once GLFW has been initialised by the application.
bool nativeReady();
// Initialises GLFW and the hidden window that owns the shared GL objects; false without a
// display.
bool nativeInit();
GLFWwindow *nativeShareWindow();
// Makes a broken connection to the X server, any of ours, end the program with status 1 and
// one line on stderr (xconnection.cpp); before the first connection is opened.
void nativeEndWithDisplay();

bool anyWindowDirty();
// Draws every window that asked for a redraw; interaction results become queued events.
void renderDirtyWindows();
// Finishes closing windows that were asked to close and queues their closed callbacks.
void reapClosedWindows();

// Shift, Control, Alt and Super (keys.cpp).
bool keyIsModifier(int glfwKey);

// Called while a frame draws by the object that holds the keyboard for text input at the end
// of its item (an entry being edited): the window routes the next keys by it.
void noteTextFocus(Object *o);

// Key presses translated with the keyboard map of their moment (keymap.cpp). keymapWatch is
// called for each new window. keymapTyped, for a press or repeat GLFW just reported: true when
// its characters (at most two, in chars and count) stand instead of GLFW's, false when GLFW's do.
void keymapWatch(GLFWwindow *gw);
bool keymapTyped(GLFWwindow *gw, int scancode, uint32_t *chars, int *count);

// Shows the cursor that the pointer's target asks for (pointer.cpp).
void pointerApplyCursor(Window *w, GLFWwindow *gw);

}  // namespace tk
