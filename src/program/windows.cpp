#include "program/windows.h"

#include "account/Unit1.h"
#include "export/Unit3.h"
#include "mining/Unit2.h"

namespace vantorel {

void connect_windows(TForm1* form1, TForm2& form2, TForm3* form3, Session* session) {
  if (form1) {
    form1->set_main_window(&form2);
    QObject::connect(form1, &TForm1::main_window_shown, &form2, &TForm2::FormActivate);
    // Whichever window ends the program, an unsaved table is asked about first.
    form1->set_close_query([&form2] { return form2.FormCloseQuery(); });
  }
  form2.set_login(session, form1);
  form2.set_export_window(form3);
  if (form3) QObject::connect(form3, &TForm3::exported, &form2, &TForm2::journal_saved);
}

}  // namespace vantorel
