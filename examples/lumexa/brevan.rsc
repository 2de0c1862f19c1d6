{
 "App": {
  "name": "Lumexa",
  "version": "2.4.1",
  "saveTS": "20240315134501",
  "language": "en",
  "layout": {
   "dashboard": {
    "zoom": 1
   }
  }
 },
 "Summary": {
  "inpTotal": 5,
  "outTotal": 10
 },
 "Devices": [
  {
   "GUID": "00000069-0000-4000-8000-000000000000",
   "id": "model_105",
   "type": "BASE",
   "productType": "105",
   "position": 0,
   "name": "core",
   "bmk": "CORE",
   "inpVariant": 0,
   "outVariant": 0,
   "comment": "",
   "offset": 0,
   "inp": {
    "0": ["Core_Status", 0, 8, "0", 0, "0000", "", ""],
    "1": ["Core_IOCycle", 0, 8, "1", 0, "0001", "", ""],
    "2": ["Core_IOErrorCnt", 0, 16, "2", 0, "0002", "", ""],
    "3": ["Core_Temperature", 0, 8, "4", 0, "0004", "", ""],
    "4": ["Core_Frequency", 0, 8, "5", 0, "0005", "", ""]
   },
   "out": {
    "0": ["Core_LED_0", 0, 1, "6", 0, "0006", "", "0"],
    "1": ["Core_LED_1", 0, 1, "6", 1, "0006", "", "1"],
    "2": ["Core_LED_2", 0, 1, "6", 0, "0006", "", "2"],
    "3": ["Core_LED_3", 0, 1, "6", 1, "0006", "", "3"],
    "4": ["Core_LED_4", 0, 1, "6", 0, "0006", "", "4"],
    "5": ["Core_LED_5", 0, 1, "6", 1, "0006", "", "5"],
    "6": ["Core_LED_6", 0, 1, "6", 0, "0006", "", "6"],
    "7": ["Core_LED_7", 0, 1, "6", 1, "0006", "", "7"],
    "8": ["Core_ErrorLimit1", "10", 16, "7", 0, "0007", "", ""],
    "9": ["Core_ErrorLimit2", "1000", 16, "9", 0, "0009", "", ""]
   },
   "mem": {},
   "extend": {}
  }
 ]
}
