#pragma once
// The one main window of the utility. Its controls keep their documented
// names (also as objectName) and its handlers are its methods; each
// subsystem defines its handlers in a file of its own (form_link.cpp, ...).
#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <memory>
#include "asked_replies.h"
#include "link_diagnosis.h"
#include "unit_directory.h"
#include "unit_transport.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class CEditIPAddr;
class TEditEx;
class ClickableLabel;
class HandlerTimer;
class TListBox;
class TMonitorBase;
class TMonitorSocket;
class TMonitorPcap;
struct TPacketInfo;
class TNiceSettings;
class HeartbeatCapture;
class UnitListHint;
class RunConfirmation;
class SignalView;
struct RunLinkWait;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the transport; a null transport opens the real UDP
    // endpoints (raises VeltraError when port 50000 can't be bound).
    explicit TForm1(std::unique_ptr<UnitTransport> transport = nullptr, QWidget *parent = nullptr);
    ~TForm1() override;

    // ---- left column
    ClickableLabel *Image1;
    QLabel *Label12;
    ClickableLabel *Label11;
    ClickableLabel *Label13;
    QLabel *Signal0, *Signal1, *Signal2, *Signal3, *Signal4;
    QLabel *LAPMAC, *LStatus, *LFirmwareVersion;
    QPushButton *BLoadSettings, *Button8, *Button7, *Button6, *Button4, *Button1, *bRestart, *Button3;
    // ---- steps column
    QLabel *LSelected;
    TListBox *LBUnits;
    QLabel *LSites;
    QLineEdit *SpecifySSID;
    TListBox *LBSites;
    QLabel *Label15;
    QComboBox *CBPSKorWEP;
    QFrame *PSKPanel;
    QLabel *Label9;
    QLineEdit *SpecifyPassword;
    QCheckBox *ObscurePassword;
    QFrame *WEPPanel;
    QLabel *Label16, *LBKeySelect;
    QComboBox *CBAthenticationType, *CBKeySelect;
    QLabel *LBKey1, *LBKey2, *LBKey3, *LBKey4;
    TEditEx *EditKey1, *EditKey2, *EditKey3, *EditKey4;
    QLabel *Label8;
    QComboBox *LBNetworkMode;
    QLabel *LWLANSide, *LDVRSide, *Label10, *LabelSubnet, *LabelGateway;
    CEditIPAddr *WLANIp, *WLANSubnet, *WLANGateway, *DVRIp, *DVRSubnet, *DVRGateway;
    QProgressBar *ProgressBar1;
    QPushButton *BProgramUnit;
    // ---- right-hand column
    QPlainTextEdit *help1, *help2, *help3;
    QLabel *Image4;
    QFrame *AdvancedPanel;
    QLabel *Label14;
    TListBox *MonIpList;
    QLabel *LRoamTriggerLevel, *LRoamTriggerPeriod;
    QSlider *RoamLevel, *RoamTriggerPeriod;
    QPlainTextEdit *Memo3, *Memo5;
    QPushButton *Button5;
    // ---- engineering area
    QGroupBox *GroupBox1;
    QFrame *Panel1;
    QPlainTextEdit *LogWin;
    QLabel *Label6, *Label7, *LabelTraffic, *Label1, *Label5;
    TListBox *AdapterList;
    QPushButton *doMonitor, *Button9, *doExit, *doClear;
    QComboBox *ComboBox1;
    QCheckBox *IgnoreLAN, *IgnoreData, *FullData, *UseWinPCap, *IgnoreNonIp, *Promiscuous;
    QLineEdit *IpMask;
    QPlainTextEdit *IgnoreIPs;
    QGroupBox *Working;
    QPlainTextEdit *unfiltered, *filtered, *Memo2;
    QLabel *Label2, *Label3, *Label4;
    QLineEdit *Edit1, *Edit2, *Edit3;
    QPlainTextEdit *Memo1;
    QPushButton *bGetDebug, *BSiteSurvey, *BFWVersion, *BStatus, *Button2;
    // ---- timers
    HandlerTimer *TGUICheck, *TStatusRefresh, *TProgressbar;
    // ---- stored entries (LOAD / SAVE DEFAULTS); set up by FormCreate
    TNiceSettings *NiceSettings1 = nullptr;

    // ---- program-wide state (GUI thread only)
    QByteArray SelectedUnitId;
    quint32 GuiTickCounter = 0;
    int ReplyKind = 0;
    QByteArray FirmwareVersionText;   // the selected unit's, from its own version reply
    quint32 FirmwareVersionNumber = 0;
    quint16 OutOfRangeCount = 0;
    int StatusPollsUnderWay = 0; // status-timer requests still in their pause
    bool Programming = false;
    bool CommandsSent = false;
    quint16 ProgressTickCount = 0;

    // ---- start-up and shell
    void FormCreate();
    void Button3Click();
    void bRestartClick();
    void RestartThisApp();
    // What the restart starts: the program's own executable when started by
    // runVeltraProgrammer; empty (no new copy) for windows made by tests.
    QString RestartProgram;
    QStringList RestartArguments; // demo mode restarts in demo mode

    // ---- unit link (form_link.cpp)
    void SendCommand(const QByteArray &commandText);
    // As SendCommand, to a given unit whatever is selected now (a run's own
    // requests go to the unit it programs).
    void SendCommandTo(const QByteArray &unitId, const QByteArray &commandText);
    // A request to the selected unit whose answer lands in the filtered
    // memo, emptied first; nothing goes out while no unit is selected.
    void AskSelectedUnit(const QByteArray &commandText);
    void WaitTicks(quint32 ticks);
    void IdUDPServer1UDPRead(const QByteArray &datagram, const DatagramOrigin &origin = {});
    UnitTransport *transport() const { return m_transport.get(); }
    // Where each unit was heard: commands to the selected unit leave through
    // its interface. A send that fails says so on the status line until
    // sending works again (ShowSendFailure with an empty text).
    UnitDirectory Units;
    QString SendFailureText;
    QString StatusBeforeSendFailure;
    void ShowSendFailure(const QString &text);
    // The version, settings and info requests still waiting for their answer:
    // a reply of those kinds counts only when it answers one.
    AskedReplies Asked;
    // The window's own clock for them: GUI ticks, in milliseconds.
    qint64 clockMs() const;
    // Opens a request for a reply of that kind from unitId (any unit when
    // empty), through the interface commands to it leave by.
    void ExpectReply(UnitMessage::ReplyKind kind, const QByteArray &unitId, qint64 validMs, bool once);
    // The firmware of a unit as its own version reply gave it (0 / empty when unknown).
    quint32 FirmwareNumberOf(const QByteArray &unitId) const;
    QByteArray FirmwareTextOf(const QByteArray &unitId) const;
    // Why no unit shows: what the empty unit list says (form_link.cpp).
    LinkDiagnosis Diagnosis;
    HeartbeatCapture *Capture = nullptr; // absent in demo mode
    UnitListHint *UnitsHint = nullptr;
    void PrepareLinkDiagnosis();

    // ---- timer handlers
    void TGUICheckTimer();
    void TStatusRefreshTimer();
    void TProgressbarTimer();

    // ---- reply handlers (filled by the discovery, status, survey, version,
    // info and settings features)
    void HandleHeartbeat(const QByteArray &raw);
    void HandleStatus(const QByteArray &raw);
    void HandleSiteSurvey(const QByteArray &raw);
    void HandleVersion(const QByteArray &raw);
    void HandleInfo(const QByteArray &raw);
    void ProcessGetProfile(const QByteArray &raw);
    // A settings reply: the run's own answer is compared, never applied; the
    // form takes only the answer to LOAD FROM UNIT, and none during a run.
    void SettingsReplyArrived(const QByteArray &raw, const DatagramOrigin &origin);

    // ---- discovery, status, site survey, version and info (form_replies.cpp)
    void LBUnitsClick();
    void ResetSelection();
    void BStatusClick();
    void ShowSignal(int level);
    void BSiteSurveyClick();
    void LBSitesClick();
    void BFWVersionClick();
    void bGetDebugClick();

    // ---- form state check and start-up warnings (app/form_state_check.cpp,
    // app/form_warnings.cpp), run by TGUICheckTimer in this order
    void ProgramButtonRule();
    void StartupWarnings();
    void QueryButtonRule();
    void TrafficDisplay();

    // ---- option panels and layout (app/form_options.cpp)
    void dynamicrefresh();
    void CBPSKorWEPChange();
    void LBNetworkModeChange();
    void CBAthenticationTypeClick();
    void Button1Click();
    void Button4Click();
    void RoamLevelChange();
    void RoamTriggerPeriodChange();
    void Button5Click();
    void ObscurePasswordClick();
    void Image1DblClick();
    void Label11Click();
    void Label13Click();
    void SpecifySSIDChange();

    // ---- programming, settings read-back, local defaults (form_config.cpp)
    void PrepareSettingsStorage(); // FormCreate steps 9 and 10
    void BProgramUnitClick();
    void Button9Click();
    void Button2Click();
    void BLoadSettingsClick();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    // A programming run's confirmation, from its apply command to its end.
    std::shared_ptr<RunConfirmation> RunCheck;
    // The run under way: its unit (the one selected at the click: its
    // commands and its confirmation go there, whatever is selected later),
    // the commands it has sent and how many it sends in all. Closing the
    // window in the middle records it as interrupted (RecordInterruptedRun,
    // run by every way out).
    QByteArray RunUnitId;
    QList<QByteArray> RunSent;
    qsizetype RunCommandCount = 0;
    void RecordInterruptedRun();
    // Heartbeats and status replies tell the run's confirmation its unit is
    // back; the unit's status replies tell the link check what it reaches.
    void RunUnitHeard(const QByteArray &raw, bool statusReply);
    // After a confirmed run, how long the unit is asked for its link to the
    // access point before the run ends (0: not asked), and the check under way.
    qint64 LinkWaitMs = 20000;
    std::shared_ptr<RunLinkWait> RunLink;

    // ---- the aiming view (form_signal_view.cpp): one unit's signal in a
    // window of its own, its unit asked every second while it is open
    QPointer<SignalView> SignalWindow;
    HandlerTimer *SignalPoll = nullptr;
    qint64 SignalAskedMs = -1;       // the view's open request, -1 when none
    bool SignalPollUnderWay = false;
    void PrepareSignalView();
    void OpenSignalView(const QByteArray &unitId);
    void SignalViewTimer();
    void SignalViewHeard(const QByteArray &raw);
    // True while the open view asks that unit itself (the status timer then
    // leaves it to the view).
    bool SignalViewPolls(const QByteArray &unitId) const;

    // ---- traffic monitor (form_monitor.cpp)
    void PrepareMonitor(); // FormCreate steps 5 to 7; the packet library and the start follow the first paint
    void StartMonitorAfterFirstPaint();
    void WireMonitor(TMonitorBase &monitor); // the packet handler, the wanted packets, the drop report
    bool MonitorPrepared = false; // the packet library is looked for and the monitor started
    void doMonitorClick();
    void MonIpListClick();
    void doClearClick();
    void MonitorPacketEvent(QObject *sender, const TPacketInfo &packet);
    // Adds text to LogWin; each line break in it starts a new line.
    void AddLogText(const QString &text);
    static constexpr int LogWinLineCap = 20000; // oldest lines go first

    bool MonitorRunning = false;
    TMonitorSocket *MonitorSocket = nullptr;
    TMonitorPcap *MonitorPcap = nullptr; // absent without the packet library
    std::unique_ptr<QStringList> AdapterAddrList, AdapterMaskList, AdapterBroadcastList;
    bool PermissionFailureLogged = false; // LogWin holds the raw-socket permission failure line
    bool PermissionWarningShown = false;
    bool NetworkWarningShown = false;
    // In demo mode the simulated units need no network: the monitor isn't
    // started at start and the start-up warnings don't apply.
    bool DemoMode = false;

    // True once the program has been asked to end; waits unwind then.
    bool terminating() const { return m_terminating; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void connectHandlers();
    void requestTermination();

    std::unique_ptr<UnitTransport> m_transport;
    bool m_terminating = false;
};

extern TForm1 *Form1;
