#pragma once

#include <QPointer>
#include <QWidget>

class ClearButton;
class QLabel;
class QLineEdit;

// The search box above a list: filters as the operator types, shows "n of m" while a search
// runs, and hands the keyboard on to the list. The page does the filtering.
class SearchField : public QWidget
{
    Q_OBJECT
public:
    explicit SearchField(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void clear() { setText(QString()); }
    void setPlaceholderText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }

    // Shown only while the text is not empty.
    void setCounts(int shown, int total);
    // Down moves the focus here; an item view also gets a current row if it has none.
    void setListWidget(QWidget *list) { m_list = list; }

Q_SIGNALS:
    void searchChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void textEdited(const QString &text);
    void refreshEnd();

    QLineEdit *m_edit = nullptr;
    QLabel *m_counts = nullptr;
    ClearButton *m_clear = nullptr;
    QPointer<QWidget> m_list;
};
