#pragma once

#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

// Side-by-side measurements: each round runs both sides, the side that goes first alternates from
// round to round (so neither always gets the warmer cache or the quieter machine), and the ratio is
// taken within each round. The summary is the median ratio with its minimum and maximum.
struct PairedRounds {
    std::vector<double> ours;
    std::vector<double> theirs;

    void add(double ours_value, double theirs_value)
    {
        ours.push_back(ours_value);
        theirs.push_back(theirs_value);
    }

    // ours / theirs of every round, in round order.
    std::vector<double> ratios() const
    {
        std::vector<double> values;
        for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
            values.push_back(theirs[i] > 0 ? ours[i] / theirs[i] : 0);
        return values;
    }

    static double median(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

    // "1.07 (min 0.98, max 1.21)"
    QString ratio_summary() const
    {
        const std::vector<double> values = ratios();
        if (values.empty())
            return QStringLiteral("n/a");
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        return QStringLiteral("%1 (min %2, max %3)")
            .arg(median(values), 0, 'f', 2)
            .arg(*low, 0, 'f', 2)
            .arg(*high, 0, 'f', 2);
    }
};

// Runs `first` then `second` in even rounds and the other way round in odd ones.
inline void alternate(int round, const std::function<void()> &ours, const std::function<void()> &theirs)
{
    if (round % 2 == 0) {
        ours();
        theirs();
    } else {
        theirs();
        ours();
    }
}
