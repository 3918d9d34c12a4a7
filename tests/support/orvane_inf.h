// A printer vendor's INF, as the installer tests put it in their packages and
// on a driver disk: one Orvane model whose driver files are three.
#pragma once

namespace brelloc_test {

inline constexpr const char* kOrvaneInf =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n"
    "[Manufacturer]\r\n\"Orvane\"\r\n\r\n"
    "[Orvane]\r\n\"Orvane Laser 4\" = ORV4.INSTALL\r\n\r\n"
    "[DestinationDirs]\r\nDefaultDestDir=66000\r\n\r\n"
    "[ORV4.INSTALL]\r\nCopyFiles=ORV4.FILES\r\nDataSection=ORV_DATA\r\nDriverFile=ORV4DRV.DLL\r\n\r\n"
    "[ORV_DATA]\r\nDataFile=ORV4.PPD\r\nConfigFile=ORVUI.DLL\r\nDefaultDataType=RAW\r\nPrintProcessor=winprint\r\n\r\n"
    "[ORV4.FILES]\r\nORV4DRV.DLL\r\nORV4.PPD\r\nORVUI.DLL\r\n";

}  // namespace brelloc_test
