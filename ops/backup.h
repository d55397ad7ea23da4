#pragma once
void runBackup();
