// The program's three windows, connected to each other: a window never includes another, the
// program joins their signals here.
#pragma once

namespace vantorel {

class TForm1;
class TForm2;
class TForm3;
struct Session;

// The login window shows the main window after a sign-in and switches to it from the tray;
// the main window shows the signed-in profile, hides and closes the login window, and opens
// the export dialog on Save; a table the export dialog has written needs its journal no more.
// `form1` and `form3` may be null (a main window alone).
void connect_windows(TForm1* form1, TForm2& form2, TForm3* form3, Session* session);

}  // namespace vantorel
