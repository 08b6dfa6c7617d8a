/*
 * Builds the main window and its wiring, and handles every way out. The constructor picks the
 * transport, makes the controls and timers, connects the handlers through the error guard and then
 * runs FormCreate. The exit buttons, restart and closing the window all end through
 * requestTermination. It records an interrupted run, marks the window as ending and asks the event
 * loop to stop.
 */
#include "form1.h"
#include "clickable_label.h"
#include "error_box.h"
#include "handler_timer.h"
#include "list_box.h"
#include "udp_unit_transport.h"
#include "unit_message.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QProcess>
#include <QPushButton>

TForm1 *Form1 = nullptr;

TForm1::TForm1(std::unique_ptr<UnitTransport> transport, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    // The endpoints open while the window loads; a port that is held ends
    // the start here, before FormCreate.
    DemoMode = transport != nullptr && dynamic_cast<UdpUnitTransport *>(transport.get()) == nullptr;
    // A given transport that isn't UDP means demo mode. A null transport makes the real UDP
    // endpoints here, which can raise an error before any control exists.
    m_transport = transport ? std::move(transport) : std::make_unique<UdpUnitTransport>(this);
    m_transport->setDatagramHandler(
        [this](const QByteArray &datagram, const DatagramOrigin &origin) { IdUDPServer1UDPRead(datagram, origin); });

    createControls();
    // TGUICheck fires every UnitMessage::TickMs, the unit in which GuiTickCounter counts.
    TGUICheck = new HandlerTimer(QStringLiteral("TGUICheck"), UnitMessage::TickMs, [this] { TGUICheckTimer(); }, this);
    TStatusRefresh = new HandlerTimer(QStringLiteral("TStatusRefresh"), 3000, [this] { TStatusRefreshTimer(); }, this);
    TProgressbar = new HandlerTimer(QStringLiteral("TProgressbar"), 800, [this] { TProgressbarTimer(); }, this);
    connectHandlers();
    PrepareLinkDiagnosis();
    // Form1 is set before FormCreate, so code it reaches through the global finds this window. The
    // destructor clears the global only if it still points here.
    Form1 = this;
    FormCreate();
}

TForm1::~TForm1()
{
    // This is set first, so waits still unwinding see that the program is ending.
    m_terminating = true;
    m_transport.reset(); // stops the receiving thread before the controls go
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate()
{
    setFixedSize(560, 635);
    PSKPanel->move(248, 281);
    GuiTickCounter = 0;
    SelectedUnitId.clear();
    PrepareMonitor();
    LBNetworkMode->setCurrentIndex(0); // from code: the change handler doesn't run
    PrepareSettingsStorage();
}

void TForm1::connectHandlers()
{
    // Every handler runs inside the guard: an error ends the handler and is
    // shown in the standard error box; the program goes on.
    auto onClick = [this](QPushButton *button, void (TForm1::*handler)()) {
        // Every button follows one pattern: a member-function pointer bound to the click and run
        // inside runGuarded.
        connect(button, &QPushButton::clicked, this, [this, handler] { runGuarded([&] { (this->*handler)(); }, this); });
    };
    onClick(Button3, &TForm1::Button3Click);
    onClick(bRestart, &TForm1::bRestartClick);
    onClick(BStatus, &TForm1::BStatusClick);
    onClick(BSiteSurvey, &TForm1::BSiteSurveyClick);
    onClick(BFWVersion, &TForm1::BFWVersionClick);
    onClick(bGetDebug, &TForm1::bGetDebugClick);
    auto onSelect = [this](TListBox *list, void (TForm1::*handler)()) {
        connect(list, &TListBox::userSelected, this, [this, handler] { runGuarded([&] { (this->*handler)(); }, this); });
    };
    onSelect(LBUnits, &TForm1::LBUnitsClick);
    onSelect(LBSites, &TForm1::LBSitesClick);
    onSelect(MonIpList, &TForm1::MonIpListClick);

    onClick(Button1, &TForm1::Button1Click);
    onClick(Button4, &TForm1::Button4Click);
    onClick(Button5, &TForm1::Button5Click);
    onClick(BProgramUnit, &TForm1::BProgramUnitClick);
    onClick(Button9, &TForm1::Button9Click);
    onClick(Button2, &TForm1::Button2Click);
    onClick(BLoadSettings, &TForm1::BLoadSettingsClick);
    onClick(Button6, &TForm1::Button6Click);
    onClick(Button7, &TForm1::Button7Click);
    onClick(Button8, &TForm1::Button8Click);
    onClick(doMonitor, &TForm1::doMonitorClick);
    onClick(doClear, &TForm1::doClearClick);
    // doExit shares Button3's handler, so both buttons end the program the same way.
    onClick(doExit, &TForm1::Button3Click);

    // The returned lambda takes no arguments, so Qt drops a signal's arguments, such as
    // activated's index or valueChanged's value, and the handler reads the control itself.
    auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { runGuarded([&] { (this->*handler)(); }, this); };
    };
    // List handlers run only when the user changes the list, never when code does.
    connect(CBPSKorWEP, &QComboBox::activated, this, guarded(&TForm1::CBPSKorWEPChange));
    connect(LBNetworkMode, &QComboBox::activated, this, guarded(&TForm1::LBNetworkModeChange));
    connect(CBAthenticationType, &QComboBox::activated, this, guarded(&TForm1::CBAthenticationTypeClick));
    // Track bars follow every change of position, from code too.
    connect(RoamLevel, &QSlider::valueChanged, this, guarded(&TForm1::RoamLevelChange));
    connect(RoamTriggerPeriod, &QSlider::valueChanged, this, guarded(&TForm1::RoamTriggerPeriodChange));
    connect(ObscurePassword, &QCheckBox::clicked, this, guarded(&TForm1::ObscurePasswordClick));
    connect(Image1, &ClickableLabel::doubleClicked, this, guarded(&TForm1::Image1DblClick));
    connect(Label11, &ClickableLabel::clicked, this, guarded(&TForm1::Label11Click));
    connect(Label13, &ClickableLabel::clicked, this, guarded(&TForm1::Label13Click));
    connect(SpecifySSID, &QLineEdit::textChanged, this, guarded(&TForm1::SpecifySSIDChange));
    // Both edits run the same handler on every text change, including changes made from code.
    connect(SpecifyPassword, &QLineEdit::textChanged, this, guarded(&TForm1::SpecifySSIDChange));
    PrepareSignalView();
}

void TForm1::TGUICheckTimer()
{
    // The counter is increased before the rules run, so each rule sees this tick's number.
    ++GuiTickCounter;
    ProgramButtonRule();
    StartupWarnings();
    QueryButtonRule();
    TrafficDisplay();
}

void TForm1::Button3Click()
{
    requestTermination();
}

void TForm1::bRestartClick()
{
    RestartThisApp();
}

void TForm1::RestartThisApp()
{
    if (!RestartProgram.isEmpty())
        QProcess::startDetached(RestartProgram, RestartArguments); // the result isn't checked: this copy ends anyway
    requestTermination();
}

void TForm1::requestTermination()
{
    // exit only tells the event loop to stop, so the interrupted run is recorded while the window
    // and its state still exist.
    RecordInterruptedRun();
    m_terminating = true;
    QCoreApplication::exit(0);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Closing the window is accepted, and it still ends the whole program by the same path as the
    // exit buttons.
    requestTermination();
    event->accept();
}
