#include "recordplay.h"

#include "audioplayer.h"
#include "common.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "recording.h"
#include "records.h"
#include "saveas.h"
#include "talklist.h"
#include "talks.h"
#include "toast.h"
#include "ui/flowlayout.h"
#include "ui/hyperlinktext.h"
#include "ui/labels.h"
#include "ui/layouts.h"
#include "ui/mybutton.h"
#include "ui/mycirclebutton.h"
#include "ui/palette.h"
#include "ui/pixmaps.h"
#include "ui/roundedpanel.h"
#include "ui/seekslider.h"
#include "wavsave.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <limits>
#include <memory>

namespace {

// Long enough to stay up for the whole step it announces; hidden when the step ends.
constexpr int stepToastSeconds = 60;
// The download's toast takes every press while it is up, so it lasts only as long as the download
// keeps moving: each report renews it, and a stalled transfer frees the page long before it times
// out.
constexpr int downloadToastSeconds = 5;
constexpr int buttonSize = 64;
// The slider counts milliseconds; the keys step by what a seek can reach.
constexpr int keyStepMs = 1000;
constexpr int pageStepMs = 10000;
constexpr int controlsWidth = 520;
constexpr int swatchSize = 12;

const QString conversionFailed = QStringLiteral("000000000 -> ");
const QString playerFailed = QStringLiteral("1111111111111 -> ");

REC_ITEM itemOf(const RouteRequest &request)
{
    const QVariant &argument = request.argument();
    return argument.metaType() == QMetaType::fromType<REC_ITEM>() ? argument.value<REC_ITEM>() : REC_ITEM();
}

QPixmap buttonImage(const char *asset, bool enabled)
{
    const QPixmap image = Pixmaps::toHeight(QString::fromLatin1(asset), buttonSize, qApp->devicePixelRatio());
    return Common::getGreyWidget(image, !enabled);
}

class RecordPlayPageState : public BasePageWidgetState
{
public:
    explicit RecordPlayPageState(BasePageWidget *page)
        : BasePageWidgetState(page), m_item(itemOf(request())), m_body(new QWidget(page))
    {
        setLoadSucess();
        _layout();
    }

    ~RecordPlayPageState() override
    {
        // The player goes first: none of its reports may reach a half-destroyed state.
        m_player.reset();
        // Recorded talk stays on disk no longer than the page that plays it.
        if (!m_amrPath.isEmpty())
            RecordingFiles::remove(m_amrPath);
        if (!m_recordingPath.isEmpty())
            RecordingFiles::remove(m_recordingPath);
        // Leaving mid-way takes its step's toast along; the transfer ends with this state.
        if (m_preparing)
            Toast::hide();
    }

protected:
    void build() override
    {
        title = Messages::tr(QStringLiteral("recplay"));
        m_speaker->setText(m_speakerName + QStringLiteral(" @ ") + m_speakerTime);
        m_noSound->setText(Messages::tr(QStringLiteral("no_sound_device")));
        m_noSound->setVisible(m_silent);
        const int maximum = int(qMin<qint64>(m_recording.lengthMs(), std::numeric_limits<int>::max()));
        m_slider->setMaximum(maximum);
        m_slider->setAccessibleName(Messages::tr(QStringLiteral("playback_pos")));
        // The player measures the decoded audio, which may run past the length the blocks give.
        if (!m_slider->isSliderDown())
            m_slider->setValue(int(qBound<qint64>(0, qint64(m_sliderPosition) * 1000, qint64(maximum))));
        m_position->setText(m_positionText);
        m_total->setText(m_totalText);
        const bool playEnabled = m_downloaded && !m_playing;
        const bool pauseEnabled = m_downloaded && m_playing;
        m_play->setDisabled(!playEnabled);
        m_pause->setDisabled(!pauseEnabled);
        m_saveWav->setText(QStringLiteral(">> ") + Messages::tr(QStringLiteral("save_wav")) +
                           QStringLiteral(" >> "));
        m_saveTalkWav->setText(QStringLiteral(">> ") + Messages::tr(QStringLiteral("save_talk_wav")) +
                               QStringLiteral(" >> "));
        m_saveTalkWav->setVisible(m_selectedTalk.has_value());
        m_playImage->setPixmap(m_playImages[playEnabled]);
        m_pauseImage->setPixmap(m_pauseImages[pauseEnabled]);
        _buildTalks();
        body = m_body;
    }

    void initState() override
    {
        beforeBack = [this](std::function<void()> proceed) {
            if (m_player) {
                m_player->pause();
                m_player->stop();
            }
            proceed();
        };
        Common::delayRun(this, [this] { _prepare(); });
    }

private:
    void _layout()
    {
        // The player at the top as it always was; the talks take the height it leaves.
        auto *outer = new QVBoxLayout(m_body);
        outer->setContentsMargins(0, 0, 0, 24);
        outer->setSpacing(8);
        auto *player = new QWidget;
        outer->addWidget(player);

        auto *column = new QVBoxLayout(player);
        column->setContentsMargins(24, 32, 24, 0);
        column->setSpacing(8);
        column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        const auto centred = [column](QWidget *widget, const char *name) {
            widget->setObjectName(QLatin1String(name));
            column->addWidget(widget, 0, Qt::AlignHCenter);
        };
        centred(plainLabel(m_item.name, 30, Palette::darkText), "groupName");
        centred(plainLabel(m_item.date, 14, Palette::grey), "recordDate");
        m_speaker = plainLabel(QString(), 14, Palette::red);
        // As wide as the controls: the line changes with every talk, and its width must not lag.
        m_speaker->setFixedWidth(controlsWidth);
        m_speaker->setAlignment(Qt::AlignCenter);
        centred(m_speaker, "speaker");
        m_noSound = plainLabel(QString(), 12, Palette::grey);
        m_noSound->setFixedWidth(controlsWidth);
        m_noSound->setAlignment(Qt::AlignCenter);
        m_noSound->setWordWrap(true);
        m_noSound->hide();
        centred(m_noSound, "noSound");
        column->addSpacing(16);

        auto *controls = new QWidget;
        controls->setFixedWidth(controlsWidth);
        auto *inner = new QVBoxLayout(controls);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(8);
        inner->addWidget(_sliderBox());
        inner->addWidget(_legend());
        auto *times = new QHBoxLayout;
        m_position = plainLabel(QString(), 14, Palette::darkText);
        m_position->setObjectName(QStringLiteral("position"));
        m_total = plainLabel(QString(), 14, Palette::darkText);
        m_total->setObjectName(QStringLiteral("total"));
        times->addWidget(m_position);
        times->addStretch(1);
        times->addWidget(m_total);
        inner->addLayout(times);
        inner->addSpacing(8);
        inner->addLayout(_buttons());
        inner->addSpacing(8);
        auto *saveAs = new HyperlinkText(QStringLiteral(">> Save as Audio File >> "), [this] { _saveAs(); });
        saveAs->setObjectName(QStringLiteral("saveAs"));
        m_saveWav = new HyperlinkText(QString(), [this] {
            _saveWav(0, m_recording.blockCount(), WavSave::fileNameFor(m_item.name, m_item.date));
        });
        m_saveWav->setObjectName(QStringLiteral("saveWav"));
        m_saveWav->setAccessibleNameKey(QStringLiteral("save_wav"));
        // The talk last chosen in the list, beside the whole day.
        m_saveTalkWav = new HyperlinkText(QString(), [this] {
            if (!m_selectedTalk)
                return;
            const QString start = m_selectedTalk->startText().remove(u':');
            _saveWav(m_selectedTalk->firstBlock, m_selectedTalk->blockCount,
                     WavSave::fileNameFor(m_item.name, m_item.date + u'-' + start));
        });
        m_saveTalkWav->setObjectName(QStringLiteral("saveTalkWav"));
        m_saveTalkWav->setAccessibleNameKey(QStringLiteral("save_talk_wav"));
        // Its line is kept while it is hidden, so that choosing a talk moves nothing.
        QSizePolicy keepLine = m_saveTalkWav->sizePolicy();
        keepLine.setRetainSizeWhenHidden(true);
        m_saveTalkWav->setSizePolicy(keepLine);
        m_saveTalkWav->hide();
        // The talk's link on a line above the day's two: the three side by side are wider than the
        // controls, and a link cut short no longer says what it saves.
        auto *talkLinks = new QHBoxLayout;
        talkLinks->addStretch(1);
        talkLinks->addWidget(m_saveTalkWav);
        inner->addLayout(talkLinks);
        auto *links = new QHBoxLayout;
        links->setSpacing(24);
        links->addStretch(1);
        links->addWidget(m_saveWav);
        links->addWidget(saveAs);
        inner->addLayout(links);
        column->addWidget(controls, 0, Qt::AlignHCenter);
        outer->addWidget(_talksPanel(), 1, Qt::AlignHCenter);
    }

    QWidget *_legend()
    {
        m_legend = new QWidget;
        m_legend->setObjectName(QStringLiteral("legend"));
        new FlowLayout(12, m_legend);
        return m_legend;
    }

    QWidget *_talksPanel()
    {
        auto *panel = new QWidget;
        panel->setFixedWidth(controlsWidth);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *filterRow = new QHBoxLayout;
        m_speakerFilter = new QComboBox;
        m_speakerFilter->setObjectName(QStringLiteral("speakerFilter"));
        m_speakerFilter->setMinimumWidth(200);
        m_speakerFilter->addItem(QString());
        QObject::connect(m_speakerFilter, &QComboBox::currentIndexChanged, this,
                         [this](int index) { _filterBy(index); });
        filterRow->addWidget(m_speakerFilter);
        filterRow->addStretch(1);
        MyButtonOptions look;
        look.height = 32;
        look.padding = {12, 0, 12, 0};
        m_nextTalk = new MyButton(
            QString(), [this] { _playNextTalk(); }, look);
        m_nextTalk->setObjectName(QStringLiteral("nextTalk"));
        filterRow->addWidget(m_nextTalk);
        column->addLayout(filterRow);

        m_talkModel = new TalkListModel(this);
        m_talkList = new TalkListView;
        m_talkList->setObjectName(QStringLiteral("talkList"));
        m_talkList->setModel(m_talkModel);
        m_talkList->setItemDelegate(new TalkDelegate(m_talkList));
        QObject::connect(m_talkList, &TalkListView::chosen, this,
                         [this](int row) { _playTalk(m_talkModel->talkAt(row)); });
        column->addWidget(m_talkList, 1);
        return panel;
    }

    QWidget *_sliderBox()
    {
        auto *box = new RoundedPanel(Palette::lightGrey, CornerRadii::all(8));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 8, 12, 8);
        // Milliseconds, so that a drag shows the exact value it is at.
        m_slider = new SeekSlider;
        m_slider->setObjectName(QStringLiteral("slider"));
        m_slider->setRange(0, 0);
        m_slider->setSingleStep(keyStepMs);
        m_slider->setPageStep(pageStepMs);
        QObject::connect(m_slider, &QSlider::sliderPressed, this, [this] { _dragStart(); });
        QObject::connect(m_slider, &QSlider::sliderMoved, this, [this](int value) { _dragTo(value); });
        QObject::connect(m_slider, &QSlider::sliderReleased, this, [this] { _dragEnd(m_slider->value()); });
        QObject::connect(m_slider, &QSlider::actionTriggered, this, [this](int action) { _stepped(action); });
        row->addWidget(m_slider);
        return box;
    }

    QHBoxLayout *_buttons()
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(24);
        row->addStretch(1);
        const auto button = [row](QLabel *&image, const char *name, std::function<void()> action) {
            image = new QLabel;
            auto *made =
                new MyCircleButton(image, std::move(action), MyCircleButtonOptions{{}, true, buttonSize});
            made->setObjectName(QLatin1String(name));
            made->setAccessibleNameKey(QLatin1String(name));
            row->addWidget(made);
            return made;
        };
        m_play = button(m_playImage, "play", [this] { _setPlaying(true); });
        m_pause = button(m_pauseImage, "pause", [this] { _setPlaying(false); });
        row->addStretch(1);
        return row;
    }

    // Play or pause as pressed. The buttons show it at once rather than when the player reports,
    // so that the second press of a double click finds the button it pressed disabled.
    void _setPlaying(bool playing)
    {
        if (!m_player)
            return;
        if (playing)
            m_player->play();
        else
            m_player->pause();
        m_playing = playing;
        setState();
    }

    void _showToast(const QString &text, int seconds = stepToastSeconds) { Toast::show(text, seconds); }

    void _prepare()
    {
        m_preparing = true;
        _showToast(Messages::tr(QStringLiteral("download")), downloadToastSeconds);
        QString error;
        const std::optional<QString> folder = RecordingFiles::privateFolder(&error);
        if (!folder) {
            _conversionFailed(error);
            return;
        }
        m_recordingPath = RecordingFiles::recordingPath(*folder, m_item.gid);
        m_amrPath = RecordingFiles::amrPath(*folder, m_item.gid);
        // Another day of the same group left its files under these names.
        RecordingFiles::remove(m_recordingPath);
        RecordingFiles::remove(m_amrPath);
        _loadSpeakers();
    }

    void _loadSpeakers()
    {
        const QString url = Manager::GET_API_URL(QStringLiteral("getPocDeviceListInGroup"),
                                                 {{QStringLiteral("gid"), m_item.gid}});
        Manager::getURL(url, this, [this](const Envelope &rsp) {
            if (rsp.isSuccess()) {
                if (std::optional<QList<SIMPLE_DEVICE>> devices =
                        readOptionalRecords<SIMPLE_DEVICE>(rsp.resultList()))
                    m_speakers.add(*devices);
            }
            _download();
        });
    }

    void _download()
    {
        Manager::downloadOctetFromURL(
            m_item.dlurl, m_recordingPath, m_item.fsize, this,
            [this](int percent) {
                _showToast(Messages::tr(QStringLiteral("download")) + QStringLiteral(" %1%").arg(percent),
                           downloadToastSeconds);
            },
            [this](bool ok) { _onDownloaded(ok); });
    }

    void _onDownloaded(bool ok)
    {
        m_downloaded = ok;
        if (!ok) {
            m_preparing = false;
            _showToast(Messages::tr(QStringLiteral("playback_p1")), 2);
            setState();
            return;
        }
        _showToast(Messages::tr(QStringLiteral("gen_amr_data")));
        _convert();
    }

    void _convert()
    {
        QString error;
        std::optional<QByteArray> file = RecordingFiles::readPrivate(m_recordingPath, &error);
        if (!file) {
            _conversionFailed(error);
            return;
        }
        m_recording = Recording::read(*file);
        file.reset();
        m_totalText = m_recording.totalText();
        _showTalks();
        if (!RecordingFiles::writePrivate(m_amrPath, m_recording.amr, &error)) {
            _conversionFailed(error);
            return;
        }
        m_amrBytes = m_recording.amr.size();
        m_preparing = false;
        Toast::hide();
        setState();
        _setUpPlayer();
    }

    void _conversionFailed(const QString &error)
    {
        m_preparing = false;
        _showToast(conversionFailed + error, 2);
        setState();
    }

    void _setUpPlayer()
    {
        if (!m_player) {
            AudioPlayerFactory *factory = AudioPlayers::factory();
            if (!factory) {
                _showToast(playerFailed + QStringLiteral("the audio player cannot be loaded"), 2);
                return;
            }
            AudioPlayer::Listener listener;
            listener.processingStateChanged = [this](AudioPlayer::ProcessingState state) {
                _onProcessingState(state);
            };
            listener.playerStateChanged = [this](bool playing, AudioPlayer::ProcessingState state) {
                m_playing = playing && state != AudioPlayer::ProcessingState::completed;
                _redrawIfShown();
            };
            listener.positionChanged = [this](qint64 ms) {
                _showPosition(ms + m_streamStartMs);
                _redrawIfShown();
            };
            listener.failed = [this](const QString &text) { _showToast(playerFailed + text, 2); };
            listener.silent = [this] {
                m_silent = true;
                _redrawIfShown();
            };
            m_player.reset(factory->create(std::move(listener)));
        }
        m_player->setFilePath(m_amrPath);
        m_player->play();
    }

    void _onProcessingState(AudioPlayer::ProcessingState state)
    {
        using State = AudioPlayer::ProcessingState;
        switch (state) {
        case State::idle:
        case State::loading:
        case State::buffering:
            m_playing = false;
            break;
        case State::ready:
            // Ready also follows a seek while paused, which must not enable pause.
            m_playing = m_player->playing();
            break;
        case State::completed:
            m_playing = false;
            m_positionText = RecordingText::clock(0);
            m_sliderPosition = 0;
            _rewind();
            m_player->pause();
            break;
        }
        _redrawIfShown();
    }

    void _redrawIfShown()
    {
        if (Navigator::isShown(page()))
            setState();
    }

    void _showPosition(qint64 ms)
    {
        const qint64 seconds = ms / 1000;
        m_sliderPosition = double(seconds);
        m_positionText = RecordingText::clock(seconds);
        // Past the last block the line keeps who spoke last.
        const std::optional<AMR_BLOCK> block = m_recording.blockAt(ms);
        if (!block)
            return;
        m_speakerName = m_speakers.nameOf(block->uid);
        m_speakerTime = Common::getTime2(qint64(block->time) * 1000);
        _followTalk(ms / Recording::blockMs);
    }

    void _dragStart()
    {
        if (m_player)
            m_player->pause();
        // A press on the track, or a key, has just moved the handle.
        _dragTo(m_slider->sliderPosition());
    }

    void _dragTo(int valueMs)
    {
        // Whole seconds, as the time shown.
        _showPosition(valueMs / 1000 * 1000);
        setState();
    }

    void _dragEnd(int valueMs)
    {
        if (!m_player)
            return;
        _seek(qint64(valueMs / 1000) * 1000);
        m_player->play();
    }

    // A key (or the wheel) moved the handle: a whole jump at once, as a drag would make it.
    void _stepped(int action)
    {
        if (action == QAbstractSlider::SliderNoAction || m_slider->isSliderDown())
            return;
        const int to = m_slider->sliderPosition();
        _dragStart();
        _dragEnd(to);
    }

    // The platform's AMR parser may lose the frame sync when it seeks into the file and end the
    // stream instead; a stream that starts at the block's boundary plays from exactly there.
    void _seek(qint64 ms)
    {
        const qsizetype block = qBound<qint64>(0, ms / Recording::blockMs, m_recording.blockCount());
        if (block == 0) {
            _rewind();
            return;
        }
        auto stream = std::make_unique<AmrStreamFrom>(m_recording.amr, block);
        m_player->setStream(stream.get());
        // The stream it played until now may go only once the player has let go of it.
        m_stream = std::move(stream);
        m_streamStartMs = block * Recording::blockMs;
    }

    void _rewind()
    {
        if (m_streamStartMs == 0) {
            m_player->seek(0);
            return;
        }
        m_player->setFilePath(m_amrPath);
        m_stream.reset();
        m_streamStartMs = 0;
    }

    // The recording's talks into the list, the filter, the legend and the slider's bands.
    void _showTalks()
    {
        const QList<Talk> talks = Talks::group(m_recording.blocks);
        const QList<quint32> uids = Talks::speakersOf(talks);
        QHash<quint32, TalkListModel::Speaker> speakers;
        for (qsizetype i = 0; i < uids.size(); ++i)
            speakers.insert(uids.at(i), {m_speakers.nameOf(uids.at(i)), Palette::speakerColour(i)});

        m_selectedTalk.reset();
        m_playingTalk.reset();
        m_currentBlock = 0;
        m_talkModel->setTalks(talks, speakers);
        {
            const QSignalBlocker quiet(m_speakerFilter);
            while (m_speakerFilter->count() > 1)
                m_speakerFilter->removeItem(1);
            m_speakerFilter->setCurrentIndex(0);
            for (quint32 uid : uids)
                m_speakerFilter->addItem(speakers.value(uid).name, uid);
        }

        clearLayout(m_legend->layout());
        for (quint32 uid : uids)
            m_legend->layout()->addWidget(_legendEntry(speakers.value(uid)));

        QList<SeekSlider::Band> bands;
        bands.reserve(talks.size());
        for (const Talk &talk : talks)
            bands.append({talk.firstBlock, talk.endBlock(), speakers.value(talk.uid).colour});
        m_slider->setBands(std::move(bands), m_recording.blockCount());
    }

    static QWidget *_legendEntry(const TalkListModel::Speaker &speaker)
    {
        auto *entry = new QWidget;
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto *swatch = new QLabel;
        swatch->setFixedSize(swatchSize, swatchSize);
        swatch->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 3px;").arg(speaker.colour.name()));
        row->addWidget(swatch);
        row->addWidget(plainLabel(speaker.name, 12, Palette::darkText));
        return entry;
    }

    void _buildTalks()
    {
        m_talkList->setAccessibleName(Messages::tr(QStringLiteral("talks")));
        m_speakerFilter->setAccessibleName(Messages::tr(QStringLiteral("speaker")));
        const QString all = Messages::tr(QStringLiteral("all_speakers"));
        if (m_speakerFilter->itemText(0) != all)
            m_speakerFilter->setItemText(0, all);
        const QString next = Messages::tr(QStringLiteral("next_talk"));
        if (m_nextTalk->text() != next)
            m_nextTalk->setText(next);
        m_nextTalk->setDisabled(!m_player || !m_talkModel->nextShownAfter(m_currentBlock));
    }

    // The talk heard is marked as playback moves: found by block, as this runs on every report.
    void _followTalk(qsizetype block)
    {
        m_currentBlock = block;
        const std::optional<qsizetype> talk = Talks::indexOfBlock(m_talkModel->talks(), block);
        if (talk == m_playingTalk)
            return;
        m_playingTalk = talk;
        m_talkModel->setPlaying(talk);
        if (const std::optional<int> row = talk ? m_talkModel->rowOfTalk(*talk) : std::nullopt)
            m_talkList->scrollTo(m_talkModel->index(*row));
    }

    // Through the seek a drag ends with, at the talk's first block rather than a whole second.
    void _playTalk(const Talk &talk)
    {
        if (!m_player)
            return;
        m_selectedTalk = talk;
        m_player->pause();
        _showPosition(talk.startMs());
        setState();
        _seek(talk.startMs());
        m_player->play();
    }

    void _filterBy(int index)
    {
        const QVariant uid = m_speakerFilter->itemData(index);
        m_selectedTalk.reset();
        m_talkModel->setFilter(uid.isValid() ? std::optional<quint32>(uid.value<quint32>()) : std::nullopt);
        if (const std::optional<int> row =
                m_playingTalk ? m_talkModel->rowOfTalk(*m_playingTalk) : std::nullopt)
            m_talkList->scrollTo(m_talkModel->index(*row));
        setState();
    }

    void _playNextTalk()
    {
        if (const std::optional<qsizetype> next = m_talkModel->nextShownAfter(m_currentBlock))
            _playTalk(m_talkModel->talks().at(*next));
    }

    void _saveAs()
    {
        if (m_amrBytes == 0)
            return;
        // Shared with the worker that writes them, not copied.
        const QByteArray amr = m_recording.amr;
        SaveAs::ask(page(), this,
                    {QStringLiteral("saveAsDialog"),
                     {{QStringLiteral("AMR audio (*.amr)"), QStringLiteral("amr")}},
                     QStringLiteral("record.amr")},
                    [this, amr](const SaveAs::Choice &choice) { _writeAmr(choice.path, amr); });
    }

    void _writeAmr(const QString &path, const QByteArray &amr)
    {
        SaveAs::writeBytes(this, path, amr, [path](const std::optional<QString> &error) {
            if (error)
                Toast::show(conversionFailed + *error);
            else
                Toast::show(Messages::tr(QStringLiteral("amr_saved_to")).arg(QDir::toNativeSeparators(path)));
        });
    }

    // Blocks [firstBlock, firstBlock + blockCount) as a WAV file, once there is audio to save.
    void _saveWav(qsizetype firstBlock, qsizetype blockCount, const QString &suggestedName)
    {
        if (m_amrBytes == 0)
            return;
        m_wavSave.save(m_recording, firstBlock, blockCount, suggestedName);
    }

    const REC_ITEM m_item;
    QString m_recordingPath;
    QString m_amrPath;
    Recording m_recording;
    Speakers m_speakers;
    qsizetype m_amrBytes = 0;
    QString m_totalText = QString::fromLatin1(RecordingText::unknownLength);
    bool m_downloaded = false;
    bool m_preparing = false;
    // Declared before the player, so that it goes after it.
    std::unique_ptr<AmrStreamFrom> m_stream;
    qint64 m_streamStartMs = 0;
    std::unique_ptr<AudioPlayer> m_player;
    bool m_playing = false;
    double m_sliderPosition = 0;
    QString m_positionText = RecordingText::clock(0);
    QString m_speakerName;
    QString m_speakerTime;
    // The block heard last, and its talk (an index into the model's talks).
    qsizetype m_currentBlock = 0;
    std::optional<qsizetype> m_playingTalk;
    // The talk last chosen; saving as WAV exports this talk alone while there is one.
    std::optional<Talk> m_selectedTalk;

    QWidget *m_body;
    WavSave m_wavSave{m_body};
    HyperlinkText *m_saveWav = nullptr;
    HyperlinkText *m_saveTalkWav = nullptr;
    QLabel *m_speaker = nullptr;
    QLabel *m_noSound = nullptr;
    bool m_silent = false; // the player has no sound device to play to
    SeekSlider *m_slider = nullptr;
    QWidget *m_legend = nullptr;
    QComboBox *m_speakerFilter = nullptr;
    MyButton *m_nextTalk = nullptr;
    TalkListModel *m_talkModel = nullptr;
    TalkListView *m_talkList = nullptr;
    QLabel *m_position = nullptr;
    QLabel *m_total = nullptr;
    MyCircleButton *m_play = nullptr;
    MyCircleButton *m_pause = nullptr;
    QLabel *m_playImage = nullptr;
    QLabel *m_pauseImage = nullptr;
    // Disabled, enabled: made once, as the page redraws with every position report.
    const QPixmap m_playImages[2] = {buttonImage(":/images/play.png", false),
                                     buttonImage(":/images/play.png", true)};
    const QPixmap m_pauseImages[2] = {buttonImage(":/images/pause.png", false),
                                      buttonImage(":/images/pause.png", true)};
};

} // namespace

RecordPlayPage::RecordPlayPage(const RouteRequest &request, QWidget *parent) : BasePageWidget(request, parent)
{
    setPageState(std::make_unique<RecordPlayPageState>(this));
}
