// The end of the session (the desktop's end-of-session request, or a stop
// signal the program turns into one). The request never waits in a posted
// message queue, which a busy sender can fill: it is a flag that every
// message loop checks, woken by the queues' own wake.
//
// Once it is made, every modal loop ends on its way: a dialog as by Cancel
// (IDCANCEL to its procedure, else ended with IDCANCEL), a message box with
// the answer of its Cancel or default button, and one that opens later
// returns that answer at once, unshown. The next GetMessage of each thread
// that owns windows then sends WM_QUERYENDSESSION to each of its top-level
// windows and, where that agrees, WM_CLOSE.
#pragma once

namespace platform::user {

// Any thread; takes no lock the window thread holds for long.
void RequestEndSession();
bool EndSessionRequested();
// The session goes on after all (for tests): the request is forgotten and
// every thread may be asked again.
void ForgetEndSession();

} // namespace platform::user

namespace platform::detail {

// True once per thread after a request: the caller (GetMessage) is to send
// the end of the session to the thread's top-level windows.
bool TakeEndSession();
// Sends WM_QUERYENDSESSION and then WM_CLOSE to the calling thread's
// top-level windows (not dialogs, which go with their owners).
void EndSessionOfThread();

} // namespace platform::detail
