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
  "inpTotal": 6,
  "outTotal": 3
 },
 "Devices": [
  {
   "GUID": "00000087-0000-4000-8000-000000000000",
   "id": "model_135",
   "type": "BASE",
   "productType": "135",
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
    "4": ["Core_Frequency", 0, 8, "5", 0, "0005", "", ""],
    "5": ["Core_Switch", 0, 8, "6", 1, "0006", "", ""]
   },
   "out": {
    "0": ["Core_LED", 0, 16, "7", 1, "0007", "", ""],
    "1": ["Core_RS485_Term", 0, 16, "9", 0, "0009", "", ""],
    "2": ["Core_Relay", 0, 8, "11", 0, "0011", "", ""]
   },
   "mem": {},
   "extend": {}
  }
 ]
}
