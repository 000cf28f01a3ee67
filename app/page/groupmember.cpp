#include "groupmember.h"

#include "appwindow.h"
#include "batchrun.h"
#include "common.h"
#include "devicelist.h"
#include "exportmenu.h"
#include "groupcalls.h"
#include "grouplist.h"
#include "lists/groupmemberdelegate.h"
#include "lists/groupmembermodel.h"
#include "lists/textfiltermodel.h"
#include "lists/viewsearch.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "records.h"
#include "toast.h"
#include "ui/batchpanel.h"
#include "ui/fonts.h"
#include "ui/hyperlinktext.h"
#include "ui/labels.h"
#include "ui/liverefresh.h"
#include "ui/modaloverlay.h"
#include "ui/mybutton.h"
#include "ui/myclickable.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/qrcodeview.h"
#include "ui/roundedpanel.h"
#include "ui/rowlistview.h"
#include "ui/watchtoggle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QStyleHints>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor redAccent{0xFFFF5252};

// A bottom-bar button: its picture, then its title, which takes a second line where six buttons
// share a narrow window; only a title that two lines cannot hold is cut.
class BarButton : public Pressable
{
public:
    BarButton(const QString &icon, std::optional<QColor> accent, std::function<void()> action,
              QWidget *parent)
        : Pressable(std::move(action), parent), m_icon(icon), m_accent(accent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(titleFont());
        return {2 * padding + iconWidth + iconGap + Fonts::textWidth(titleFont(), text()),
                2 * padding + qMax(iconWidth, 2 * metrics.height())};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Qt::white;
        if (isDown())
            fill.setAlphaF(0.8);
        painter.fillPath(roundedPath(rect(), CornerRadii::all(6)), fill);

        const QRect content = rect().marginsRemoved(QMargins(padding, padding, padding, padding));
        const QFontMetrics metrics(titleFont());
        const QStringList lines = titleLines(qMax(0, content.width() - iconWidth - iconGap));
        int linesWidth = 0;
        for (const QString &line : lines)
            linesWidth = qMax(linesWidth, metrics.horizontalAdvance(line));
        int x = content.left() + qMax(0, (content.width() - iconWidth - iconGap - linesWidth) / 2);

        QPixmap icon = Pixmaps::toWidth(m_icon, iconWidth, devicePixelRatioF());
        if (m_accent)
            icon = Pixmaps::tinted(icon, *m_accent);
        const QSizeF iconSize = icon.deviceIndependentSize();
        painter.drawPixmap(QPointF(x, content.top() + (content.height() - iconSize.height()) / 2), icon);
        x += iconWidth + iconGap;

        painter.setFont(titleFont());
        painter.setPen(Palette::darkText);
        int y = content.top() + (content.height() - int(lines.size()) * metrics.height()) / 2;
        for (const QString &line : lines) {
            painter.drawText(QRect(x, y, linesWidth, metrics.height()),
                             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += metrics.height();
        }
    }

private:
    static constexpr int padding = 4;
    static constexpr int iconWidth = 24;
    static constexpr int iconGap = 4;

    QFont titleFont() const { return Fonts::pixelFont(font(), 14); }

    // The title broken at spaces into at most two lines of the width.
    QStringList titleLines(int width) const
    {
        const QFontMetrics metrics(titleFont());
        const QString title = text();
        QStringList lines;
        if (metrics.horizontalAdvance(title) <= width)
            return {title};
        QTextLayout layout(title, titleFont());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // The second line takes all that is left.
            const QString part = lines.isEmpty() ? title.mid(line.textStart(), line.textLength())
                                                 : title.mid(line.textStart());
            lines.append(metrics.elidedText(part.trimmed(), Qt::ElideRight, width));
            if (lines.size() == 2)
                break;
        }
        layout.endLayout();
        return lines;
    }

    QString m_icon;
    std::optional<QColor> m_accent;
};

// The code, its QR picture and what it is for; a click outside or OK closes it.
void showInvitationCode(const QString &code)
{
    QWidget *host = AppWindow::host();
    if (!host)
        return;
    auto *card = new RoundedPanel(Qt::white, CornerRadii::all(12));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);

    QLabel *title = plainLabel(Messages::tr(QStringLiteral("icode")), 22, Palette::darkText);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(16);
    auto *qr = new QrCodeView(code, 180);
    qr->setObjectName(QStringLiteral("icodeQr"));
    column->addWidget(qr, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    HyperlinkTextOptions linkLook;
    linkLook.fontSize = 18;
    auto *link = new HyperlinkText(
        code, [code] { Common::setClipboardData(code); }, linkLook);
    link->setObjectName(QStringLiteral("icodeText"));
    column->addWidget(link, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    QLabel *note = plainLabel(Messages::tr(QStringLiteral("gen_icode_p1")), 12, Palette::grey);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addSpacing(24);
    MyButtonOptions okLook;
    okLook.width = 86;
    auto *ok = new MyButton(Messages::tr(QStringLiteral("ok")), {}, okLook);
    ok->setObjectName(QStringLiteral("ok"));
    column->addWidget(ok, 0, Qt::AlignHCenter);

    auto *overlay = new ModalOverlay(host, card, ModalOverlay::Placement::Centre, true);
    overlay->setObjectName(QStringLiteral("icodeDialog"));
    overlay->setContentWidth(360);
    ok->setAction([guard = QPointer<ModalOverlay>(overlay)] {
        if (guard)
            guard->finish();
    });
    overlay->setDefaultButton(ok);
    overlay->open();
}

class GroupMemberPageState : public BasePageWidgetState
{
public:
    explicit GroupMemberPageState(BasePageWidget *page)
        : BasePageWidgetState(page), m_gid(request().intVal(QStringLiteral("gid"))),
          m_openedName(request().text(QStringLiteral("gname"))), m_gname(m_openedName)
    {
        m_model = new GroupMemberModel(this);
        m_filter = new TextFilterModel(this);
        m_filter->setSourceModel(m_model);
        m_list = new RowListView(page);
        m_list->setObjectName(QStringLiteral("memberList"));
        m_list->setModel(m_filter);
        m_list->setMargins({12, 4, 12, 12});
        auto *delegate = new GroupMemberDelegate(m_list);
        m_list->setItemDelegate(delegate);
        QObject::connect(delegate, &GroupMemberDelegate::privilTapped, this,
                         [this](const QModelIndex &index, qint64 bit) {
                             _togglePrivil(index.data(GroupMemberModel::UidRole).toLongLong(), bit);
                         });
        m_search = new ViewSearch(page, m_list, m_filter, QStringLiteral("search_devices"), true);
        const auto tap = [this](const QModelIndex &index) {
            _toggleSelected(index.data(GroupMemberModel::UidRole).toLongLong());
        };
        // A member's watch chip keeps its tap.
        QObject::connect(m_list, &QListView::clicked, this, [tap, delegate](const QModelIndex &index) {
            if (!delegate->takeWatchTap())
                tap(index);
        });
        QObject::connect(m_search, &ViewSearch::pressed, this, tap);
        m_body = _wrapWithBatchPanel(m_search->panel());
        m_body->hide();

        auto *qrPicture = new QLabel;
        qrPicture->setPixmap(
            Pixmaps::toHeight(QStringLiteral(":/images/qrcode.png"), 24, qApp->devicePixelRatio()));
        qrPicture->setFixedSize(24, 24);
        m_qrAction = new MyClickable(
            qrPicture, [this] { _genInvitationCode(); }, {}, page);
        m_qrAction->setObjectName(QStringLiteral("qrcode"));
        m_qrAction->setAccessibleNameKey(QStringLiteral("icode"));
        m_qrAction->setCursor(Qt::PointingHandCursor);
        m_qrAction->hide();

        _makeBottomBar(page);
        m_live = new LiveRefresh(page, [this] { _refresh(); });
        m_live->waitWhile([this] { return m_loading || _barBusy(); });
    }

protected:
    void build() override
    {
        title = m_gname.value_or(Messages::tr(QStringLiteral("gmember")));
        m_list->setAccessibleName(Messages::tr(QStringLiteral("gmember")));
        m_live->retranslate();
        headerActions = {m_live->staleLine()};
        _addExportAction();
        _addWatchAction();
        _addPrivilForSelectedAction();
        if (Manager::instance().isToC)
            headerActions.append(m_qrAction);
        for (const BarItem &b : std::as_const(m_barButtons))
            b.button->setText(Messages::tr(QLatin1String(b.titleKey)));
        bottomBar = m_bar;
        m_search->retranslate();

        // Rows ask for their texts as they paint; a language switch has them ask again.
        m_model->retranslate();
        QWidget *status = getLoadWidget(m_model->rowCount());
        body = status ? status : m_body;
    }

    void _addExportAction()
    {
        if (!m_export) {
            m_export = ExportMenu::button(page(), [this] {
                ExportMenu::show(page(), this,
                                 {title.value_or(Messages::tr(QStringLiteral("gmember"))),
                                  [this] { return CsvExport::members(_shownMembers(false)); },
                                  {},
                                  {}});
            });
            auto *copy =
                new QShortcut(QKeySequence::Copy, m_list, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
            QObject::connect(copy, &QShortcut::activated, this, [this] {
                QList<POC_DEVICE> rows = _shownMembers(true);
                if (rows.isEmpty()) {
                    const QVariant uid = m_list->currentIndex().data(GroupMemberModel::UidRole);
                    if (const std::optional<qsizetype> at = m_model->positionOfUid(uid.toLongLong());
                        at && uid.isValid())
                        rows.append(m_model->members().at(*at));
                }
                ExportMenu::copy(CsvExport::members(rows));
            });
        }
        m_export->setText(Messages::tr(QStringLiteral("export")));
        headerActions.append(m_export);
    }

    // The members in the list's order through the search; only the ticked ones when asked.
    QList<POC_DEVICE> _shownMembers(bool tickedOnly) const
    {
        QList<POC_DEVICE> shown;
        for (int row = 0; row < m_filter->rowCount(); ++row) {
            const qint64 uid = m_filter->index(row, 0).data(GroupMemberModel::UidRole).toLongLong();
            if (const std::optional<qsizetype> at = m_model->positionOfUid(uid)) {
                const POC_DEVICE &member = m_model->members().at(*at);
                if (!tickedOnly || member.selected)
                    shown.append(member);
            }
        }
        return shown;
    }

    // The whole group under watch, from its page header.
    void _addWatchAction()
    {
        if (!m_watch) {
            m_watch = new WatchToggle(WatchToggle::What::Group, m_gid, QString(), page());
            m_watch->setObjectName(QStringLiteral("watchGroup"));
        }
        m_watch->setName(title.value_or(QString()));
        headerActions.removeAll(m_watch);
        headerActions.append(m_watch);
    }

    void initState() override
    {
        Common::delayRun(this, [this] { _getMembers(); });
    }

private:
    struct BarItem
    {
        BarButton *button;
        const char *titleKey;
    };

    void _makeBottomBar(BasePageWidget *page)
    {
        m_bar = new QWidget(page);
        m_bar->setObjectName(QStringLiteral("memberBar"));
        auto *row = new QHBoxLayout(m_bar);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        struct BarEntry
        {
            const char *name;
            const char *icon;
            std::optional<QColor> accent;
            void (GroupMemberPageState::*action)();
        };
        const BarEntry entries[] = {
            {"change_gname", ":/images/name.png", Palette::blueAccent, &GroupMemberPageState::_changeName},
            {"privil_setting", ":/images/privil.png", Palette::blueAccent,
             &GroupMemberPageState::_switchEditMode},
            {"adddevice", ":/images/add.png", Palette::blueAccent, &GroupMemberPageState::_addMembers},
            {"del_device", ":/images/dec.png", redAccent, &GroupMemberPageState::_removeMembers},
            {"del_group", ":/images/trash.png", redAccent, &GroupMemberPageState::_dismissGroup},
            {"dev_remind", ":/images/remind.png", std::nullopt, &GroupMemberPageState::_remind},
        };
        for (const BarEntry &entry : entries) {
            auto *button = new BarButton(
                QLatin1String(entry.icon), entry.accent, [this, action = entry.action] { (this->*action)(); },
                m_bar);
            button->setObjectName(QLatin1String(entry.name));
            row->addWidget(button, 1);
            m_barButtons.append({button, entry.name});
        }
    }

    BarButton *_barButton(const char *name) const
    {
        for (const BarItem &b : m_barButtons) {
            if (qstrcmp(b.titleKey, name) == 0)
                return b.button;
        }
        Q_UNREACHABLE();
    }

    void _getMembers()
    {
        m_loading = true;
        GroupCalls::getPocDeviceListInGroup<POC_DEVICE>(
            m_gid, std::nullopt, this, [this](const Answer<QList<POC_DEVICE>> &rsp) { _onMembers(rsp); });
    }

    void _onMembers(const Answer<QList<POC_DEVICE>> &rsp)
    {
        m_loading = false;
        if (!rsp.value) {
            // The operator sees "Failed" and nothing else: the old members, and their ticks, must
            // not stay behind to be removed or sent to the picker.
            m_model->setMembers({});
            m_search->apply();
            setLoadFailed(true);
            return;
        }
        // The fresh list is the service's word; a refusal still on its way must not overwrite it.
        m_lastPrivilChange.clear();
        LiveRefresh::observe(*rsp.value);
        m_model->setMembers(*rsp.value);
        m_search->apply();
        setLoadSucess(true);
        m_live->started();
    }

    // The members again, brought up to date in place: ticks, the scroll position and a privilege
    // the operator is changing stay as they are.
    void _refresh()
    {
        const quint64 since = m_privilChanges;
        GroupCalls::getPocDeviceListInGroup<POC_DEVICE>(m_gid, std::nullopt, this,
                                                        [this, since](const Answer<QList<POC_DEVICE>> &rsp) {
                                                            if (rsp.value)
                                                                _onRefresh(*rsp.value, since);
                                                            m_live->finished(rsp.value.has_value());
                                                        });
    }

    void _onRefresh(const QList<POC_DEVICE> &members, quint64 since)
    {
        LiveRefresh::observe(members);
        const bool wasEmpty = m_model->rowCount() == 0;
        m_model->refreshMembers(members, [this, since](POC_DEVICE &fresh, const POC_DEVICE &held) {
            fresh.selected = held.selected;
            const quint64 change = m_lastPrivilChange.value(held.uid);
            if (change > since || m_privilPending.contains(change))
                fresh.privil = held.privil;
        });
        m_search->apply();
        if (wasEmpty != (m_model->rowCount() == 0))
            setState();
    }

    bool _barBusy() const
    {
        for (const BarItem &b : m_barButtons) {
            if (b.button->isBusy())
                return true;
        }
        return false;
    }

    // Flips the tick of one member. A uid that is no longer in the list is ignored.
    void _toggleSelected(qint64 uid)
    {
        // Privilege boxes take the clicks while they show; a row does not tick then.
        if (m_model->privilEdit())
            return;
        if (const std::optional<qsizetype> position = m_model->positionOfUid(uid))
            m_model->setSelected(*position, !m_model->members().at(*position).selected);
    }

    void _switchEditMode()
    {
        // The keyboard stays on its member while the rows change their look.
        const QVariant current = m_list->currentIndex().data(GroupMemberModel::UidRole);
        // This resets the model, and a reset drops the list's current index. The uid was read
        // before it for that reason and is searched for afterwards.
        m_model->setPrivilEdit(!m_model->privilEdit());
        // Searches the filter from its first row down and stops at the first hit. A member that
        // the search hides is not found, and then no row is made current.
        const QModelIndexList again =
            m_filter->match(m_filter->index(0, 0), GroupMemberModel::UidRole, current, 1, Qt::MatchExactly);
        if (current.isValid() && !again.isEmpty())
            m_list->setCurrentIndex(again.first());
        m_search->apply();
        setState();
    }

    // The box shows the new value at once. A refusal puts the old one back, unless the operator has
    // changed the same member again since: that later value is what the operator wants now.
    void _togglePrivil(qint64 uid, qint64 bit)
    {
        const std::optional<qsizetype> index = m_model->positionOfUid(uid);
        if (!index)
            return;
        const POC_DEVICE &member = m_model->members().at(*index);
        if ((GroupMemberModel::lockedPrivil(member) & bit) != 0) {
            Toast::show(Messages::tr(QStringLiteral("gen_icode_p6")));
            return;
        }
        const qint64 before = member.privil;
        const qint64 after = before ^ bit;
        m_model->setPrivil(*index, after);
        const quint64 change = ++m_privilChanges;
        m_lastPrivilChange.insert(uid, change);
        m_privilPending.insert(change);

        GroupCalls::setMemberPrivilInGroup(
            m_gid, uid, after, this, [this, uid, before, change](const Answer<> &rsp) {
                m_privilPending.remove(change);
                if (rsp.isSuccess())
                    return;
                Toast::show(rsp.msg);
                if (m_lastPrivilChange.value(uid) != change)
                    return;
                if (const std::optional<qsizetype> now = m_model->positionOfUid(uid))
                    m_model->setPrivil(*now, before);
            });
    }

    void _changeName()
    {
        Common::InputOptions options;
        options.limitedChineseWordsLength = 8;
        options.showCountTip = true;
        options.value = m_openedName;
        Common::showInputDialog(this, Messages::tr(QStringLiteral("gname")), options,
                                [this](std::optional<QString> name) {
                                    // Neither a dialog closed without an answer nor an empty name
                                    // leads to a request.
                                    if (name && !name->isEmpty())
                                        _sendName(*name);
                                });
    }

    void _sendName(const QString &name)
    {
        GroupCalls::modifyGroupName(m_gid, name, this,
                                    _barButton("change_gname")->busyUntil([this, name](const Answer<> &rsp) {
                                        Toast::show(rsp.msg);
                                        if (!rsp.isSuccess())
                                            return;
                                        m_gname = name;
                                        backResult = name;
                                        setState();
                                    }));
    }

    void _addMembers()
    {
        // Taken from the whole model, so members that the search hides are handed to the picker as
        // well.
        QList<qint64> uids;
        for (const POC_DEVICE &member : m_model->members())
            uids.append(member.uid);
        DeviceListPage::pickDevices(this, uids, [this](const QList<qint64> &picked) {
            _modifyMembers(picked, QStringLiteral("add"), _barButton("adddevice"));
        });
    }

    // The ticked members in list order; with none the operator is told to tick some first.
    QList<qint64> _tickedOrSay() const
    {
        QList<qint64> uids;
        for (const POC_DEVICE &member : m_model->members()) {
            if (member.selected)
                uids.append(member.uid);
        }
        if (uids.isEmpty())
            Toast::show(Messages::tr(QStringLiteral("sel_device_first")));
        return uids;
    }

    void _removeMembers()
    {
        const QList<qint64> uids = _tickedOrSay();
        if (uids.isEmpty())
            return;
        // Removing, like dismissing, cannot be undone: Return answers Cancel.
        Common::ConfirmOptions undoable;
        undoable.destructive = true;
        Common::showConfirmDialog(this, Messages::tr(QStringLiteral("gen_icode_p5")), 2, undoable,
                                  [this, uids](std::optional<int> answer) {
                                      if (answer == 1)
                                          _modifyMembers(uids, QStringLiteral("del"),
                                                         _barButton("del_device"));
                                  });
    }

    void _modifyMembers(const QList<qint64> &uids, const QString &type, Pressable *button)
    {
        GroupCalls::modifyGroupMember(m_gid, uids, type, this, button->busyUntil([this](const Answer<> &rsp) {
            if (rsp.isSuccess())
                _getMembers();
            Toast::show(rsp.msg);
        }));
    }

    void _dismissGroup()
    {
        Common::ConfirmOptions undoable;
        undoable.destructive = true;
        Common::showConfirmDialog(this, Messages::tr(QStringLiteral("gen_icode_p3")), 2, undoable,
                                  [this](std::optional<int> answer) {
                                      if (answer == 1)
                                          _confirmDismissAgain();
                                  });
    }

    void _confirmDismissAgain()
    {
        Common::ConfirmOptions undoable;
        undoable.destructive = true;
        Common::showConfirmDialog(this, Messages::tr(QStringLiteral("gen_icode_p4")), 0, undoable,
                                  [this](std::optional<int> answer) {
                                      if (answer == 1)
                                          _sendDismiss();
                                  });
    }

    void _sendDismiss()
    {
        GroupCalls::delGroup(m_gid, this, _barButton("del_group")->busyUntil([this](const Answer<> &rsp) {
            const QString msg = rsp.msg;
            // The list below reloads on the result; when another page covers this one, the page
            // stays and the list hears of it directly.
            if (rsp.isSuccess() && !Navigator::backFrom(page(), 1))
                GroupListPage::groupsChanged();
            Toast::show(msg);
        }));
    }

    void _remind()
    {
        Common::DialogButton cancel;
        cancel.title = Messages::tr(QStringLiteral("cancel"));
        cancel.width = 80;
        cancel.value = 0;
        Common::DialogButton ok;
        ok.title = Messages::tr(QStringLiteral("ok"));
        ok.width = 90;
        ok.color = Palette::red;
        ok.value = 1;
        // The buttons answer with their values, 0 and 1, and the text below the title explains the
        // reminder before it goes out to the group.
        Common::showConfirmDialogMultiButtons(this, Messages::tr(QStringLiteral("dev_remind")), {cancel, ok},
                                              Messages::tr(QStringLiteral("gen_icode_p2")),
                                              [this](std::optional<QVariant> answer) {
                                                  // Cancel and a dialog closed without a button both
                                                  // fall through here.
                                                  if (answer && *answer == QVariant(1))
                                                      _sendRemind();
                                              });
    }

    void _sendRemind()
    {
        GroupCalls::remind(m_gid, this, _barButton("dev_remind")->busyUntil([](const Answer<> &rsp) {
            Toast::show(rsp.msg);
        }));
    }

    void _genInvitationCode()
    {
        GroupCalls::genGroupInvitationCode(m_gid, this,
                                           m_qrAction->busyUntil([this](const Answer<QString> &rsp) {
                                               if (!rsp.value) {
                                                   Toast::show(rsp.msg);
                                                   return;
                                               }
                                               // Over another page the code would belong to no group the
                                               // operator sees.
                                               if (Navigator::isShown(page()))
                                                   showInvitationCode(*rsp.value);
                                           }));
    }

    // One privilege set or cleared for every ticked member, one request each; a member whose
    // period for it has ended is left out and listed as such.
    QWidget *_wrapWithBatchPanel(QWidget *list)
    {
        auto *body = new QWidget(page());
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_panel = new BatchPanel(body);
        column->addWidget(m_panel);
        column->addWidget(list, 1);
        return body;
    }

    void _addPrivilForSelectedAction()
    {
        if (!m_privilAction) {
            MyButtonOptions look;
            look.padding = {12, 4, 12, 4};
            m_privilAction = new MyButton(
                QString(), [this] { _choosePrivilForSelected(); }, look, page());
            m_privilAction->setObjectName(QStringLiteral("privilForSelected"));
        }
        m_privilAction->setText(Messages::tr(QStringLiteral("privil_for_sel")));
        headerActions.append(m_privilAction);
    }

    void _choosePrivilForSelected()
    {
        if (m_panel->isRunning())
            return;
        const QList<qint64> uids = _tickedOrSay();
        if (uids.isEmpty())
            return;
        QStringList items;
        QList<std::function<void()>> actions;
        for (const GroupMemberDelegate::PrivilBox &box : GroupMemberDelegate::privilBoxes) {
            const QString title = GroupMemberDelegate::boxTitle(box);
            for (const bool on : {true, false}) {
                items.append(
                    Messages::tr(on ? QStringLiteral("privil_on") : QStringLiteral("privil_off")).arg(title));
                actions.append([this, uids, bit = box.bit, on, title] {
                    _runPrivil(uids, bit, on,
                               Messages::tr(on ? QStringLiteral("privil_on") : QStringLiteral("privil_off"))
                                   .arg(title));
                });
            }
        }
        Common::showConfirmDialogX(this, Messages::tr(QStringLiteral("privil_for_sel")), items, actions);
    }

    void _runPrivil(const QList<qint64> &uids, qint64 bit, bool on, const QString &what)
    {
        if (m_panel->isRunning())
            return;
        QList<BatchRun::Item> items;
        for (qint64 uid : uids) {
            const std::optional<qsizetype> position = m_model->positionOfUid(uid);
            if (!position)
                continue;
            const POC_DEVICE &member = m_model->members().at(*position);
            BatchRun::Item item{uid, member.name, member.iccid};
            if ((GroupMemberModel::lockedPrivil(member) & bit) != 0) {
                item.outcome = BatchRun::Outcome::LeftOut;
                item.msg = Messages::tr(QStringLiteral("period_ended"));
            }
            items.append(item);
        }
        if (m_panel->run())
            m_panel->run()->deleteLater();
        auto *run = new BatchRun(
            items,
            [this, bit, on](const BatchRun::Item &item, QObject *receiver, Done<> done) {
                _sendPrivilOf(item.key, bit, on, receiver, std::move(done));
            },
            this);
        m_panel->follow(run, what);
        run->start();
    }

    // The member's whole value as it is now, with the one bit changed; the row shows it once the
    // service took it.
    void _sendPrivilOf(qint64 uid, qint64 bit, bool on, QObject *receiver, Done<> done)
    {
        const std::optional<qsizetype> position = m_model->positionOfUid(uid);
        if (!position) {
            done(Answer<>{std::optional<qint64>(-1), Messages::tr(QStringLiteral("failed"))});
            return;
        }
        const qint64 before = m_model->members().at(*position).privil;
        const qint64 after = on ? (before | bit) : (before & ~bit);
        const quint64 change = ++m_privilChanges;
        m_lastPrivilChange.insert(uid, change);
        m_privilPending.insert(change);
        GroupCalls::setMemberPrivilInGroup(
            m_gid, uid, after, receiver,
            [this, uid, after, change, done = std::move(done)](const Answer<> &rsp) {
                m_privilPending.remove(change);
                if (rsp.isSuccess() && m_lastPrivilChange.value(uid) == change) {
                    if (const std::optional<qsizetype> now = m_model->positionOfUid(uid))
                        m_model->setPrivil(*now, after);
                }
                done(rsp);
            });
    }

    BatchPanel *m_panel = nullptr;
    MyButton *m_privilAction = nullptr;

    const qint64 m_gid;
    WatchToggle *m_watch = nullptr;
    const std::optional<QString> m_openedName;
    std::optional<QString> m_gname;
    quint64 m_privilChanges = 0;
    QHash<qint64, quint64> m_lastPrivilChange;
    QSet<quint64> m_privilPending;
    LiveRefresh *m_live = nullptr;
    bool m_loading = false;

    GroupMemberModel *m_model;
    MyButton *m_export = nullptr;
    TextFilterModel *m_filter;
    RowListView *m_list;
    ViewSearch *m_search;
    QWidget *m_body;
    MyClickable *m_qrAction;
    QWidget *m_bar = nullptr;
    QList<BarItem> m_barButtons;
};

} // namespace

GroupMemberPage::GroupMemberPage(const RouteRequest &request, QWidget *parent)
    : BasePageWidget(request, parent)
{
    // Set in the body, when the base already has the request: the state's constructor reads the
    // group's id and name from it right away.
    setPageState(std::make_unique<GroupMemberPageState>(this));
}
