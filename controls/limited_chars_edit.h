#pragma once
// Single-line edit that can be restricted to a set of characters. A refused
// character is reported as EUnacceptableChar, shown in the standard error
// box, and the text stays as it was.
#include <QClipboard>
#include <QLineEdit>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include "veltra_error.h"

class EUnacceptableChar : public VeltraError {
public:
    using VeltraError::VeltraError;
};

// True when every character of text occurs in acceptableChars. Without case
// sensitivity both are compared with ASCII letters upper-cased. An empty
// text is acceptable.
bool IsAcceptableText(QStringView text, QStringView acceptableChars, bool caseSensitive);

// True when the text holds a control character (codes 0 to 31 and 127): a
// single-line entry never holds one, as a unit or the settings file would
// take it as part of the value (a line break ends a line in both).
bool HoldsControlChars(QStringView text);

// The text without the line breaks (CR, LF) at its end: what a copied line
// usually carries along.
QString WithoutTrailingLineBreaks(const QString &text);

// The restriction: on/off, the accepted characters, case sensitivity. A change
// of any value calls the change event, unless updates are being held.
class TCharsLimittingOption {
public:
    using ChangeEvent = std::function<void(TCharsLimittingOption *sender)>;

    TCharsLimittingOption() = default;
    TCharsLimittingOption(const TCharsLimittingOption &) = delete;
    TCharsLimittingOption &operator=(const TCharsLimittingOption &) = delete;

    bool isLimitChars() const { return m_isLimitChars; }
    void setIsLimitChars(bool on);
    QString acceptableChars() const { return m_acceptableChars; }
    void setAcceptableChars(const QString &chars);
    bool isCaseSensitive() const { return m_isCaseSensitive; }
    void setIsCaseSensitive(bool on);

    void setOnChange(ChangeEvent event) { m_onChange = std::move(event); }

    // Hold change events; the closing call signals one change once the
    // count is back at 0.
    void beginUpdate() { ++m_updateCount; }
    void endUpdate();

    // Copies the three values from source with one change event at the end,
    // also when nothing changed.
    void assign(const TCharsLimittingOption &source);

    bool isAcceptable(QStringView text) const
    {
        return IsAcceptableText(text, m_acceptableChars, m_isCaseSensitive);
    }

private:
    void changed();

    bool m_isLimitChars = false;
    QString m_acceptableChars;
    bool m_isCaseSensitive = false;
    ChangeEvent m_onChange;
    int m_updateCount = 0;
};

class TEditEx : public QLineEdit {
    Q_OBJECT
    // The restriction's values, so the window (and a form file) can set
    // them. Setters throw EUnacceptableChar when the restriction is on and
    // the current text holds a refused character; the new value stays.
    Q_PROPERTY(bool isLimitChars READ isLimitChars WRITE setIsLimitChars)
    Q_PROPERTY(QString acceptableChars READ acceptableChars WRITE setAcceptableChars)
    Q_PROPERTY(bool isCaseSensitive READ isCaseSensitive WRITE setIsCaseSensitive)

public:
    explicit TEditEx(QWidget *parent = nullptr);
    ~TEditEx() override;

    TCharsLimittingOption *charsLimittingOption() const { return m_option.get(); }
    // Copies the values of source into the owned option (one change event).
    void setCharsLimittingOption(const TCharsLimittingOption &source);

    bool isLimitChars() const { return m_option->isLimitChars(); }
    void setIsLimitChars(bool on) { m_option->setIsLimitChars(on); }
    QString acceptableChars() const { return m_option->acceptableChars(); }
    void setAcceptableChars(const QString &chars) { m_option->setAcceptableChars(chars); }
    bool isCaseSensitive() const { return m_option->isCaseSensitive(); }
    void setIsCaseSensitive(bool on) { m_option->setIsCaseSensitive(on); }

    // A paste request. A control character refuses the paste, and so does,
    // with the restriction on, a text that isn't acceptable as a whole: then
    // EUnacceptableChar is thrown and nothing is pasted. Line breaks at the
    // end of the clipboard text are left out first only where that is asked
    // for (setDropsTrailingLineBreaks).
    void requestPaste();

    // For free-text entries (a network name, a pass phrase), where a copied
    // line brings its line break along; off by default, so a key field
    // refuses a paste holding any character it doesn't accept.
    void setDropsTrailingLineBreaks(bool on) { m_dropsTrailingLineBreaks = on; }
    bool dropsTrailingLineBreaks() const { return m_dropsTrailingLineBreaks; }

    // Whether the field would keep this text: no control character, and
    // acceptable to the restriction when it is on. Code that puts values in
    // (the settings file, a unit's reply) asks first and refuses the value
    // itself, rather than having it replaced and reported afterwards.
    Q_INVOKABLE bool acceptsText(const QString &content) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Whatever way text got in (undo, redo, a drop, an input method, a
    // setText): content with a control character, or one the restriction
    // refuses, is replaced by the last accepted content and reported.
    void enforceContent();

    void checkText(TCharsLimittingOption *option);
    void checkTyped(const QString &chars) const;
    void checkPasted(const QString &clip) const;
    // The clipboard's (or the selection's) text as a paste takes it.
    QString pastedText(QClipboard::Mode mode) const;

    std::unique_ptr<TCharsLimittingOption> m_option;
    QString m_accepted;
    bool m_restoring = false;
    bool m_dropsTrailingLineBreaks = false;
};
