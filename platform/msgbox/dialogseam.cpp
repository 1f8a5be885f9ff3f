/*
 * Keeps one process-wide state: the mode, the queue of scripted answers and the log of calls. Each
 * CDialogSeam method holds its mutex for the whole body. Answers join at the back in queueAnswer
 * and leave from the front in take, which also logs the call, so both lists stay in order. When
 * take returns false, the caller has to run the real dialog itself.
 */
#include "msgbox/dialogseam.h"

#include <deque>
#include <mutex>

namespace ZB {

namespace {

struct SeamState
{
    std::mutex mutex;
    bool scripted = false;
    std::deque<DialogAnswer> answers;
    std::vector<DialogCall> calls;
};

SeamState& state()
{
    // Built on first use and never deleted, so it can be used during static initialisation and
    // destruction alike.
    static SeamState* s = new SeamState();
    return *s;
}

} // namespace

DialogAnswer DialogAnswer::withButton(QMessageBox::StandardButton b)
{
    DialogAnswer a;
    a.button = b;
    return a;
}

DialogAnswer DialogAnswer::withChoice(int index)
{
    DialogAnswer a;
    a.choice = index;
    return a;
}

DialogAnswer DialogAnswer::withPath(const QString& path)
{
    DialogAnswer a;
    a.paths << path;
    return a;
}

DialogAnswer DialogAnswer::withPaths(const QStringList& paths)
{
    DialogAnswer a;
    a.paths = paths;
    return a;
}

void CDialogSeam::setScripted(bool on)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().scripted = on;
}

bool CDialogSeam::isScripted()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().scripted;
}

void CDialogSeam::queueAnswer(const DialogAnswer& answer)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().answers.push_back(answer);
}

void CDialogSeam::clear()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().answers.clear();
    state().calls.clear();
}

std::vector<DialogCall> CDialogSeam::calls()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().calls;
}

int CDialogSeam::pendingAnswers()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return int(state().answers.size());
}

bool CDialogSeam::take(DialogCall call, DialogAnswer* answer)
{
    // The mutex is not recursive, so calling another CDialogSeam method from here would deadlock.
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().scripted) {
        state().calls.push_back(call);
        return false;
    }
    *answer = DialogAnswer();
    if (!state().answers.empty()) {
        *answer = state().answers.front();
        state().answers.pop_front();
        // Set before the push below, because the log stores a copy.
        call.scripted = true;
    }
    state().calls.push_back(call);
    return true;
}

} // namespace ZB
