#pragma once

#include "core/statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"

// Clock times and durations (tag 12): hours, minutes, seconds and hundredths as stored (not
// normalised, possibly negative), with a flashing and a shown flag; every text form is empty
// while the time is not shown.
class TimeTranslator : public Translator, public ExternalTimeControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalTimeControllerTranslator)
    Q_PROPERTY(QString string READ string WRITE ignoreText NOTIFY timeChanged)
    Q_PROPERTY(QString shortString READ shortString WRITE ignoreText NOTIFY timeChanged)
    Q_PROPERTY(QString shortStringOptionalHour READ shortStringOptionalHour NOTIFY timeChanged)
    Q_PROPERTY(
        QString shortStringOptionalHourNormalized READ shortStringOptionalHourNormalized NOTIFY timeChanged)
    Q_PROPERTY(QString hoursString READ hoursString NOTIFY timeChanged)
    Q_PROPERTY(QString minutesString READ minutesString NOTIFY timeChanged)
    Q_PROPERTY(QString secondsString READ secondsString NOTIFY timeChanged)
    Q_PROPERTY(QString millisecondsString READ millisecondsString NOTIFY timeChanged)
    Q_PROPERTY(bool flashing READ flashing WRITE setFlashing NOTIFY flashingChanged)
    Q_PROPERTY(float seconds READ seconds NOTIFY timeChanged)
    Q_PROPERTY(float hundredth READ hundredth NOTIFY timeChanged)

public:
    enum Command : int32_t
    {
        SetTime = 1041,
        SetFlashing = 1042,
        SetShown = 1043,
    };

    explicit TimeTranslator(const vey::WeakRef<Property>& property);

    // Leaves the outputs alone on a value of another kind.
    void time(int& hours, int& minutes, int& seconds, int& hundredths) const override;
    void setTime(int hours, int minutes, int seconds, int hundredths) override;
    bool flashing() const override;
    void setFlashing(bool flashing) override;
    virtual bool isShown() const;
    virtual void setShown(bool shown);

    // [-]HH:MM:SS:hh
    QString string() const override;
    QString shortString() const;
    QString shortStringOptionalHour() const;
    QString shortStringOptionalHourNormalized() const;
    QString hoursString() const;
    QString minutesString() const;
    QString secondsString() const;
    QString millisecondsString() const;
    float seconds() const;
    float hundredth() const;
    void ignoreText(const QString&) {}

    State transformValue(const State& current, const State& incoming) override;
    void notifyStateChanged() override;

signals:
    void flashingChanged();
    void timeChanged();

public slots:
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;

private:
    struct Fields
    {
        int32_t hours, minutes, seconds, hundredths;
        bool flashing, shown;
    };
    // False, with the wrong-type message when asked to, for a value of another kind.
    bool fields(Fields& f, bool log = true) const;
    static QString fullForm(const Fields& f);
};

vey::refptr<TimeTranslator> queryTimeTranslator(const Property* property);
