/*
 * Stands in for a real drive where a test just needs one to be present: model, disk flag and image
 * path are fixed at construction, and the overridden calls leave them as they are.
 */
#pragma once

#include <string>
#include <utility>

#include "iec/Drive.h"

// A drive that does nothing on the bus and answers the media manager's questions from its fields.
class QuietDrive : public Drive {
public:
    QuietDrive() = default;
    // The disk flag and the path are stored without being checked against each other, so the
    // caller has to pass a matching pair.
    QuietDrive(DriveModel model, bool disk, std::string path) : model_(model), disk_(disk), path_(std::move(path)) {}
    void atnChanged(bool) override {}
    void clkChanged(bool) override {}
    void dataChanged(bool) override {}
    void reset() override {}
    bool srqAsserted() override { return false; }
    void setSrqOutput(uint8_t) override {}
    void onListen() override {}
    void onUnlisten() override {}
    void onTalk() override {}
    void onUntalk() override {}
    int onSecondaryAddress(uint8_t) override { return 0; }
    // Reports failure and leaves disk_ and path_ alone, so hasDisk() still gives the constructor's
    // answer.
    bool loadDisk(const std::string&) override { return false; }
    void ejectDisk() override {}
    void flushDisk() override {}
    bool hasDisk() const override { return disk_; }
    DriveModel driveModel() const override { return model_; }
    std::string mountedImagePath() const override { return path_; }
    void syncBusLines() override {}
    double clockHz() const override { return 1000000.0; }
    void tick(uint32_t) override {}

private:
    DriveModel model_ = DriveModel::D1541;
    bool disk_ = false;
    std::string path_;
};
