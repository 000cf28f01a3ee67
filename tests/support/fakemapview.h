#pragma once

#include "mapview.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

// Stands in for the web view: keeps every statement the map page would have run, in order.
class FakeMapView : public QWidget, public MapView
{
public:
    FakeMapView(QStringList *log, int *evaluations, const bool *silent)
        : m_log(log), m_evaluations(evaluations), m_silent(silent)
    {}
    QWidget *widget() override { return this; }
    void evaluate(const QString &script, std::function<void(const QVariant &)> done) override
    {
        ++*m_evaluations;
        for (const QString &line : script.split(u'\n', Qt::SkipEmptyParts)) {
            const bool guarded = line.startsWith(u"try{") && line.endsWith(u"}catch(e){}");
            m_log->append(guarded ? line.mid(4, line.size() - 4 - 11) : line);
        }
        // A silent page never answers, as one whose renderer hangs or reloads.
        if (!*m_silent)
            QTimer::singleShot(0, this, [done = std::move(done)] { done(QVariant()); });
    }

private:
    QStringList *m_log;
    int *m_evaluations;
    const bool *m_silent;
};

class FakeMapFactory : public MapViewFactory
{
public:
    QStringList calls;
    int evaluations = 0;
    int views = 0;
    bool silent = false;
    // Ends the renderer of the latest view.
    std::function<void()> loseRenderer;
    MapView *create(const QUrl &, std::function<void(bool)> loaded, std::function<void()> lost) override
    {
        auto *view = new FakeMapView(&calls, &evaluations, &silent);
        ++views;
        loseRenderer = std::move(lost);
        QTimer::singleShot(0, view, [loaded] { loaded(true); });
        return view;
    }
    QStringList callsStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &call : calls) {
            if (call.startsWith(prefix))
                found.append(call);
        }
        return found;
    }
};
