#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLayout;

// The side menu of a frame page: the account with its settings gear, the quick actions and the
// menu rows. Which rows it has depends on the account's kind, fixed from sign-in on (a sign-in
// opens fresh pages), so it is laid out once; refresh() brings its texts and the account's name
// and address up to date in the same widgets.
class SideMenu : public QWidget
{
    Q_OBJECT
public:
    SideMenu(std::function<void(const QString &route)> goPage, std::function<void()> openSettings,
             QWidget *parent = nullptr);

    void refresh();
    // The translation keys of the menu's destinations in its order, for the account signed in.
    static QStringList destinationKeys();

private:
    struct Row;
    static QList<QList<Row>> cards();
    // A label whose text is the translation of key, kept in the interface language.
    QLabel *translated(const QString &key, int size);
    QLayout *account();
    QWidget *quickActions();
    QWidget *menuCard(const QList<Row> &rows);
    void showAccount();

    std::function<void(const QString &)> m_goPage;
    std::function<void()> m_openSettings;
    QList<QPair<QLabel *, QString>> m_texts;
    // Each destination's key and row, in menu order.
    QList<QPair<QString, QWidget *>> m_rows;
    QLabel *m_name = nullptr;
    QLabel *m_mail = nullptr;
};
