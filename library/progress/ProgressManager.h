#pragma once

#include <QString>

// Where long work reports how far it is.
class IProgressInterface
{
public:
    virtual ~IProgressInterface() = default;
    virtual void setMessage(const QString& message) = 0;
    virtual void setProgress(float fraction) = 0;
    virtual void setProgressAndMessage(float fraction, const QString& message) = 0;
};

// The common behaviour: the fraction is clamped into 0..1, the message kept, the step
// logged ("vey.tessel" info) and pending events processed once, so that a splash screen
// can show it while the main thread works. Subclasses show the values.
class ProgressInterfaceBase : public IProgressInterface
{
public:
    void setMessage(const QString& message) override;
    void setProgress(float fraction) override;
    void setProgressAndMessage(float fraction, const QString& message) override;

    float progress() const { return m_progress; }
    QString message() const { return m_message; }

protected:
    virtual void onProgressChanged() {}
    virtual void onMessageChanged() {}

private:
    void report();

    float m_progress = 0.0f;
    QString m_message;
};

// Keeps message and fraction and shows nothing (a start without splash screen).
class ProgressManager : public ProgressInterfaceBase
{
};
