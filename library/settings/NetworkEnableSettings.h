#pragma once

// Whether the peer network runs: the application property "EnableNetworkDefault", or the
// option "enableNetwork", and not the option "disableNetwork".
bool applyNetworkEnableSetting();
// Whether network file transfer runs: the network runs, "EnableFiletransferDefault" or the
// option "enableFileTransfer", and not the option "disableFileTransfer".
bool applyFileTransferEnableSetting();
// Whether syncing runs over the network: the application property
// "EnableSyncingOverNetworkDefault" (the program declares no option for it).
bool applySyncingOverNetworkSetting();
