#pragma once
// Address edit: four decimal octet fields with fixed dots between them in a
// framed panel. The caret moves between octets as the user types; every key
// but digits and editing keys is refused, each octet is held to 0..255, and a
// new value is taken only in strict dotted form.
#include <QColor>
#include <QString>
#include <QWidget>
#include <array>

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;

class CEditIPAddr : public QWidget {
    Q_OBJECT
    // Reading normalises the octet fields; writing a bad address throws.
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool acceptOctal READ acceptOctal WRITE setAcceptOctal)
    // Colour of digits and dots. Disabling the control does not grey them;
    // the window sets this colour itself.
    Q_PROPERTY(QColor fontColor READ fontColor WRITE setFontColor)

public:
    static constexpr int OctetCount = 4;

    explicit CEditIPAddr(QWidget *parent = nullptr);

    // Empty when all four octets are empty; otherwise the four octets joined
    // by ".", after an empty octet becomes "0" and, unless acceptOctal, each
    // octet is rewritten in plain decimal (007 becomes 7).
    QString text();
    // Empty clears the control. Anything else must be a strict dotted address,
    // else VeltraError "Bad IP address string given to component" is thrown
    // and the octets keep their contents.
    void setText(const QString &value);

    bool acceptOctal() const { return m_acceptOctal; }
    void setAcceptOctal(bool on) { m_acceptOctal = on; }

    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &color);

    // Octet field k, 0 to 3 (first to fourth octet).
    QLineEdit *octetField(int k) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class OctetEdit;

    void octetKeyDown(int k, QKeyEvent *event);
    void octetKeyUp();
    void octetEdited(int k);
    void focusChanged(QWidget *old, QWidget *now);
    void moveToOctet(int k, bool caretAtEnd);
    void releaseKeyFilter();
    void updateSelectionLook();
    bool owns(const QWidget *w) const;
    void layoutParts();

    QFrame *m_frame = nullptr;
    std::array<QLineEdit *, OctetCount> m_octets{};
    std::array<QLabel *, OctetCount - 1> m_dots{};
    bool m_acceptOctal = false;
    QColor m_fontColor;
};
