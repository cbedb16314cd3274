#include "app/CMirrowenDlg.h"

#include <chrono>
#include <string_view>
#include <thread>
#include <utility>

#include "app/CAboutDlg.h"
#include "app/ImageFolder.h"
#include "platform/serial/PortList.h"
#include "platform/ui/Backend.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageMap.h"
#include "protocol/Crc32.h"
#include "res/MainDialogTemplate.h"
#include "res/Resource.h"
#include "res/StringTable.h"
#include "serial/TransferState.h"

namespace ui = platform::ui;

namespace {

// The checksum object is stateless and lives as long as the process.
Crc32 s_crc32;

} // namespace

CMirrowenDlg::CMirrowenDlg(ui::Window* pParent)
    : Dialog(res::MainDialogTemplate(), pParent), m_hIcon{res::IDR_MAINFRAME},
      m_portLister([] { return platform::ListSerialPorts(); }) {}

// The port object, the checksum object and the collector belong to the transfer state; the
// dialog leaves them alone here.
CMirrowenDlg::~CMirrowenDlg() = default;

void CMirrowenDlg::SetPortLister(PortLister lister) {
    m_portLister = std::move(lister);
}

void CMirrowenDlg::SetHooks(Hooks hooks) {
    m_hooks = std::move(hooks);
}

bool CMirrowenDlg::IsConnected() const {
    return m_btnConnect.GetWindowText() == "Disconnect";
}

void CMirrowenDlg::DoDataExchange(ui::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    ui::DDX_Control(dx, res::IDC_COMBO_COM, m_comboCom);
    ui::DDX_Control(dx, res::IDC_COMBO_BAUD, m_comboBaud);
    ui::DDX_Control(dx, res::IDC_PROGRESS, m_progress);
    ui::DDX_Control(dx, res::IDC_BUTTON_CONNECT, m_btnConnect);
}

const ui::MessageMapBase* CMirrowenDlg::GetMessageMap() const {
    static const ui::MessageMap<CMirrowenDlg> map{
        ui::OnSysCommand(&CMirrowenDlg::OnSysCommand),
        ui::OnPaint(&CMirrowenDlg::OnPaint),
        ui::OnDestroy(&CMirrowenDlg::OnDestroy),
        ui::OnQueryDragIcon(&CMirrowenDlg::OnQueryDragIcon),
        ui::OnCtlColor(&CMirrowenDlg::OnCtlColor),
        ui::OnTimer(&CMirrowenDlg::OnTimer),
        ui::OnBnClicked(res::IDC_BUTTON_SCAN, &CMirrowenDlg::OnBnClickedScan),
        ui::OnBnClicked(res::IDC_BUTTON_CONNECT, &CMirrowenDlg::OnBnClickedConnect),
        ui::OnBnClicked(res::IDC_BUTTON_BROWSE, &CMirrowenDlg::OnBnClickedBrowse),
        ui::OnBnClicked(res::IDC_BUTTON_UPLOAD, &CMirrowenDlg::OnBnClickedUpload),
    };
    return &map;
}

bool CMirrowenDlg::OnInitDialog() {
    Dialog::OnInitDialog();

    if (ui::Menu* pSysMenu = GetSystemMenu(false); pSysMenu != nullptr) {
        const std::string_view strAboutMenu = res::LoadResString(res::IDS_ABOUTBOX);
        if (!strAboutMenu.empty()) {
            pSysMenu->AppendMenu(ui::MF_SEPARATOR);
            pSysMenu->AppendMenu(ui::MF_STRING, res::IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);

    // The window takes its size from here, not from the template.
    SetWindowPos(ui::WindowHandle{}, 0, 0, 524, 187, ui::SWP_NOZORDER);

    m_brush = ui::Brush::Solid(ui::RGB(255, 255, 255));

    // One port object for the process: a dialog opened again after one that ended without
    // the shutdown sequence (Enter, Escape) keeps using it.
    if (g_pComPort == nullptr) {
        g_pComPort = new CComPort;
    }
    g_pCrc32 = &s_crc32;
    StartCollectorThread();

    m_progress.SetBarColor(kProgressGreen);
    m_progress.SetRange(0, 1000);

    ScanComPorts();
    m_comboBaud.SetCurSel(0);
    CheckDlgButton(res::IDC_RADIO_SRAM, ui::BST_CHECKED);

    if (m_hooks.initialized) {
        m_hooks.initialized(*this);
    }
    return true;
}

void CMirrowenDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & 0xFFF0u) == res::IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        m_pAboutDlg = &dlgAbout;
        dlgAbout.DoModal();
        m_pAboutDlg = nullptr;
    } else if (nID == ui::SC_CLOSE && m_pAboutDlg != nullptr) {
        // Only a program's close (a stop signal's) reaches the dialog while its about box is
        // open, the user's goes to the box: the box ends first, then the dialog.
        m_pAboutDlg->EndDialog(ui::IDCANCEL);
        ui::PostMessage(GetSafeHwnd(), ui::WM_SYSCOMMAND, ui::SC_CLOSE);
    } else if (nID == ui::SC_CLOSE) {
        g_bActive = 0;
        m_progressThread.Notify();
        if (m_bUploadRunning) {
            // The running procedure still uses the port object: its pending wait ends now,
            // it writes nothing more, and the link goes down once the upload has returned.
            m_bUploadAborted = true;
            m_bClosePending = true;
            return;
        }
        ShutdownLink();
        // The base's destroy processing ends in the default processing of the close command,
        // which ends the dialog.
        Dialog::OnDestroy();
    } else {
        Dialog::OnSysCommand(nID, lParam);
    }
}

void CMirrowenDlg::CloseNow() {
    m_bClosePending = false;
    ShutdownLink();
    EndDialog(ui::IDCANCEL);
}

void CMirrowenDlg::OnPaint() {
    if (IsIconic()) {
        ui::PaintDC dc(*this);
        SendMessage(ui::WM_ICONERASEBKGND, reinterpret_cast<ui::WPARAM>(dc.GetSafeHdc()), 0);

        const int cxIcon = ui::GetSystemMetrics(ui::SM_CXICON);
        const int cyIcon = ui::GetSystemMetrics(ui::SM_CYICON);
        ui::Rect rect;
        GetClientRect(rect);
        const int x = (rect.Width() - cxIcon + 1) / 2;
        const int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        Dialog::OnPaint();
    }
}

void CMirrowenDlg::OnDestroy() {}

CMirrowenDlg::HCURSOR CMirrowenDlg::OnQueryDragIcon() {
    return m_hIcon;
}

CMirrowenDlg::HBRUSH CMirrowenDlg::OnCtlColor(ui::DeviceContext*, ui::Window*, UINT) {
    return m_brush;
}

void CMirrowenDlg::OnBnClickedBrowse() {
    const std::string path = BrowseImageFile();
    if (!path.empty()) {
        SetDlgItemText(res::IDC_EDIT_IMAGE, path);
    }
}

std::string CMirrowenDlg::BrowseImageFile() {
    ui::FileDialog dlg(true, "img", "*.img", ui::OFN_FILEMUSTEXIST | ui::OFN_HIDEREADONLY,
                       "Image Files (*.img)|*.img|All Files (*.*)|*.*||", nullptr);
    // The chooser opens where the image named in the field is, so that the next build of it
    // is one click away; without one, where the desktop opens it.
    dlg.SetInitialDirectory(ImageFolder(GetDlgItemText(res::IDC_EDIT_IMAGE)));
    if (dlg.DoModal() == ui::IDOK) {
        return dlg.GetPathName();
    }
    return {};
}
