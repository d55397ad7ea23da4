#pragma once
void runVerify();
