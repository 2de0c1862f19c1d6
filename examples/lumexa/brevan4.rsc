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
  "outTotal": 4
 },
 "Devices": [
  {
   "GUID": "00000088-0000-4000-8000-000000000000",
   "id": "model_136",
   "type": "BASE",
   "productType": "136",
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
    "0": ["Core_X2_Out", 0, 8, "6", 1, "0006", "", ""],
    "1": ["Core_ErrorLimit1", "10", 16, "7", 0, "0007", "", ""],
    "2": ["Core_ErrorLimit2", "1000", 16, "9", 0, "0009", "", ""],
    "3": ["Core_LED", 0, 16, "11", 1, "0011", "", ""]
   },
   "mem": {},
   "extend": {}
  }
 ]
}
