namespace orin {}
