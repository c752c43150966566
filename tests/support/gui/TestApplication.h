#pragma once

#include "TemporaryHome.h"
#include "app/QuorvaneApplication.h"

/** A real QuorvaneApplication object for GUI tests: its settings point into the test's
    HOME, and getApp() finds it. Nothing is initialised until a test asks for it. */
class TestApplication
{
public:
    TestApplication();
    ~TestApplication();

    QuorvaneApplication& app() { return *application; }

private:
    std::unique_ptr<QuorvaneApplication> application;
};
