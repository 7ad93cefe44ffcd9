#pragma once

#include <dsp/wzDSP.h>

// Five public parameters, the content chunk, and 128 scratch points of three text chunks each
// (position, fade and name) computed from three template rows. The computed rows are built
// once, shared by every scratcher and never changed, so a row pointer stays valid and no
// lookup changes what another one returned.
class Scratcher : public wzDSP
{
public:
    static constexpr int PublicCount = 5;
    static constexpr int ParameterCount = 390;
    static constexpr int FirstPointRow = 6;
    static constexpr int PointRows = ParameterCount - FirstPointRow;

    explicit Scratcher(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;
};
