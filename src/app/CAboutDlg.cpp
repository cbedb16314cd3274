/*
 * Builds the about box from its resource template, leaving data exchange to the base.
 */
#include "app/CAboutDlg.h"

#include "res/AboutDialogTemplate.h"

CAboutDlg::CAboutDlg() : Dialog(res::AboutDialogTemplate()) {}

void CAboutDlg::DoDataExchange(platform::ui::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
}
