#pragma once

#include "engine/iocrengine.h"

// A placeholder for engines to come: every operation says so and fails.
class OcrEngine_Other : public IOcrEngine
{
public:
    OcrOutcome recognize(const OcrJob& job) override;
    bool reservedOperation() override;
    QList<OcrResultNode*> itemsAtLevel(int level) const override;
};

// The box every unimplemented engine operation shows before it fails.
void showNotImplemented();
