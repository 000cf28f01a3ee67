#pragma once

#include <QFrame>
#include <QList>
#include <QString>

class QVBoxLayout;
class AccountRow;

// The remembered accounts under the login page's e-mail field: one row per account, its name over
// its address, with a control that forgets it. A popup, so a click anywhere else closes it; the
// page hears the choice through signals and nothing waits for it.
class AccountMenu : public QFrame
{
    Q_OBJECT
public:
    struct Entry
    {
        QString username;
        QString name;
    };

    explicit AccountMenu(QWidget *parent);

    void setEntries(const QList<Entry> &entries);
    // Below the anchor and as wide, with the first row current.
    void popUpUnder(QWidget *anchor);

Q_SIGNALS:
    void picked(const QString &username);
    void forgetRequested(const QString &username);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setCurrent(int row);
    void pick(const QString &username);

    QVBoxLayout *m_layout;
    QList<AccountRow *> m_rows;
    int m_current = -1;
};
