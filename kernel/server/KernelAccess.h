// What the request layer needs of the kernel's accounts and settings, in one place.
#pragma once

#include <string>

// True when the user exists and the password is the user's.
bool checkAccount(const std::string& user, const std::string& password);
// 0 when the account was added (and its storage folder made), else the accounts' failure code.
int addAccount(const std::string& user, const std::string& password);
// True when the user file was rewritten.
bool saveAccounts();
// Reads the user file again (accounts added to it by hand); the result is not needed.
void reloadAccounts();
// The sessions folder of the settings.
std::string sessionsFolder();

// Start-up: makes the manager and the log before main's first step.
void startKernelObjects();
// Start-up: reads the user file; below 0 when it is missing, 2 when the sessions folder cannot
// be made (the accounts' loadUsers result).
int loadAccounts();
// Start-up: loads every plug-in of the folder, logging to "log.txt".
void loadKernelPlugins(const std::string& folder);
